/*
 * Drives the EditorApp from WindowTestCase's window() through its status line. It checks
 * set_clean_state and set_busy against the text widget's modified flag, and show_toast for
 * colours, corner position and timers. It also checks ToolTip for delay, placement, press
 * behaviour and wrapping. The modified flag is awaited with QTRY after each edit or undo.
 * Returning to unmodified makes the last stored clean state reappear. Toast and tooltip tests use
 * real waits, so their margins depend on the delays and durations passed in.
 */
#include "support/window_test_case.h"
#include "ui/styles.h"
#include "ui/tooltip.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

// The status line's states, toasts and tooltips.
class StatusLineTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void clean_state_shows_when_not_modified_data();
    void clean_state_shows_when_not_modified();
    void clean_state_waits_while_modified();
    void busy_state_is_a_display_only();
    void toast_colours_data();
    void toast_colours();
    void toast_sits_in_the_editor_corner();
    void later_toast_replaces_earlier_and_runs_its_own_time();
    void toast_without_duration_stays_until_a_later_one_expires();
    void tooltip_shows_after_its_delay_and_hides_on_leave_or_press();
    void long_tooltip_text_wraps_at_320_px();
    void empty_tooltip_never_opens();
};

void StatusLineTest::clean_state_shows_when_not_modified_data()
{
    QTest::addColumn<QString>("status");
    // The label column is optional because a missing label and an empty one behave differently.
    QTest::addColumn<std::optional<QString>>("label");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("expected_label");
    QTest::newRow("loaded") << "設定ファイル読込済み" << std::optional<QString>("読込済み") << "StatusQuiet.TLabel"
                            << "読込済み";
    // With no label text, the label repeats the status text.
    QTest::newRow("no label text repeats the status")
        << "一時保存済み" << std::optional<QString>() << "StatusQuiet.TLabel"
        << "一時保存済み";
    // An empty label string is shown as empty, not replaced by the status.
    QTest::newRow("empty label text stays empty")
        << "設定反映済み" << std::optional<QString>("") << "StatusSuccess.TLabel"
        << "";
    QTest::newRow("not detected") << "設定ファイル未検出" << std::optional<QString>("未検出") << "StatusError.TLabel"
                                  << "未検出";
}

void StatusLineTest::clean_state_shows_when_not_modified()
{
    QFETCH(QString, status);
    QFETCH(std::optional<QString>, label);
    QFETCH(QString, style);
    QFETCH(QString, expected_label);
    // The window is unmodified here, so status, label and style all apply at once.
    window().set_clean_state(status, label, style);
    QCOMPARE(window().status_var(), status);
    QCOMPARE(window().modified_label()->text(), expected_label);
    QCOMPARE(named_style_of(window().modified_label()), style);
}

void StatusLineTest::clean_state_waits_while_modified()
{
    // Typing marks the text modified; QTRY waits because the flag can update after the edit's
    // events.
    window().text()->insertPlainText(QStringLiteral("x"));
    QTRY_VERIFY(window().modified());
    // While modified, the new clean state is stored but not shown; the modified status, label and
    // style stay.
    window().set_clean_state(QStringLiteral("一時保存済み"));
    QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    QCOMPARE(window().modified_label()->text(), QStringLiteral("変更あり"));
    QCOMPARE(named_style_of(window().modified_label()), QStringLiteral("StatusModified.TLabel"));
    // Undo back to unmodified brings out the clean state stored earlier.
    window().text()->undo();
    QTRY_VERIFY(!window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("一時保存済み"));
    QCOMPARE(named_style_of(window().modified_label()), QStringLiteral("StatusQuiet.TLabel"));
}

void StatusLineTest::busy_state_is_a_display_only()
{
    window().set_clean_state(QStringLiteral("設定ファイル読込済み"), QStringLiteral("読込済み"));
    // Busy changes the status and shows the bar but leaves the label from the clean state.
    window().set_busy(true);
    QVERIFY(window().running_task());
    QCOMPARE(window().status_var(), QStringLiteral("処理中"));
    QCOMPARE(window().modified_label()->text(), QStringLiteral("読込済み"));
    QVERIFY(!window().busy_bar()->isHidden());
    window().text()->insertPlainText(QStringLiteral("x")); // typing during a job
    QTRY_VERIFY(window().modified());
    // The modified status takes over the status text while busy, yet running_task stays true, so
    // typing does not end the job.
    QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    QVERIFY(window().running_task());
    window().text()->undo();
    QTRY_VERIFY(!window().modified());
    window().set_busy(false);
    QVERIFY(!window().running_task());
    QVERIFY(window().busy_bar()->isHidden());
    // Once busy ends, the stored clean status comes back.
    QCOMPARE(window().status_var(), QStringLiteral("設定ファイル読込済み"));
}

void StatusLineTest::toast_colours_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("foreground");
    QTest::newRow("error") << "error"
                           << "#fde2e2"
                           << "#991b1b";
    QTest::newRow("warning") << "warning"
                             << "#fff4cc"
                             << "#92400e";
    QTest::newRow("info") << "info"
                          << "#e0f2fe"
                          << "#075985";
    QTest::newRow("success") << "success"
                             << "#e8f5e9"
                             << "#166534";
    // An unknown kind falls back to the same colours as success.
    QTest::newRow("unknown kind") << "notice"
                                  << "#e8f5e9"
                                  << "#166534";
}

void StatusLineTest::toast_colours()
{
    QFETCH(QString, kind);
    QFETCH(QString, background);
    QFETCH(QString, foreground);
    // The colour lookup is checked on its own first, then on the shown label.
    QCOMPARE(EditorApp::_toast_colors(kind), std::make_pair(background, foreground));
    window().show();
    window().show_toast(QStringLiteral("x"), kind);
    QVERIFY(window().toast_label()->isVisible());
    QCOMPARE(painted_background(window().toast_label()), QColor(background));
    // The foreground is checked only as "color: <hex>" text in the label's style sheet.
    QVERIFY(window().toast_label()->styleSheet().contains(QStringLiteral("color: ") + foreground));
}

// Measured in the window's coordinates against the editor widget itself (its text and scroll bars),
// not the frame around it.
static QRect in_window(QWidget *widget, EditorApp &window)
{
    // mapTo gives the widget's origin in window coordinates and the size is unchanged, so
    // rectangles of different widgets compare directly.
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

void StatusLineTest::toast_sits_in_the_editor_corner()
{
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    window().show_toast(QStringLiteral("設定ファイルを開きました"));
    const QRect editor = in_window(window().text(), window());
    const QRect toast = in_window(window().toast_label(), window());
    // right()+1 is the exclusive right edge. With the editor ending at x=800, the toast must end
    // at 772, 28 px in, with its top 10 px below the editor's.
    QCOMPARE(toast.right() + 1, editor.right() + 1 - 28);
    QCOMPARE(toast.top(), editor.top() + 10);
    window().resize(1300, 800);
    // After a resize the toast must follow the editor's edge; QTRY allows for relayout.
    QTRY_COMPARE(in_window(window().toast_label(), window()).right() + 1,
                 in_window(window().text(), window()).right() + 1 - 28);
}

void StatusLineTest::later_toast_replaces_earlier_and_runs_its_own_time()
{
    window().show();
    // The first toast would end at 400 ms and the second, shown at 200 ms, at 600 ms. At 500 ms
    // the second must still show, so the first timer must not hide it.
    window().show_toast(QStringLiteral("first"), QStringLiteral("success"), 400);
    QTest::qWait(200);
    window().show_toast(QStringLiteral("second"), QStringLiteral("error"), 400);
    QCOMPARE(window().toast_label()->text(), QStringLiteral("second"));
    QTest::qWait(300); // past the first toast's end
    QVERIFY(window().toast_label()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window().toast_label()->isHidden(), 1000);
    // Once hidden, no toast timer is left running.
    QVERIFY(!window().toast_after_id().isActive());
}

void StatusLineTest::toast_without_duration_stays_until_a_later_one_expires()
{
    window().show();
    // A duration of 0 starts no timer, so the toast stays.
    window().show_toast(QStringLiteral("stays"), QStringLiteral("info"), 0);
    QVERIFY(!window().toast_after_id().isActive());
    QTest::qWait(300);
    QVERIFY(window().toast_label()->isVisible());
    // A later timed toast replaces the lasting one and hides when its own time ends.
    window().show_toast(QStringLiteral("goes"), QStringLiteral("info"), 100);
    QTRY_VERIFY_WITH_TIMEOUT(window().toast_label()->isHidden(), 1000);
}

void StatusLineTest::tooltip_shows_after_its_delay_and_hides_on_leave_or_press()
{
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    QPushButton *button = window().restart_button();
    auto *tooltip = button->findChild<ToolTip *>();
    QVERIFY(tooltip);

    QEvent enter(QEvent::Enter);
    // Events are sent directly instead of moving the mouse. No tip after 350 ms means the delay is
    // longer than that.
    QCoreApplication::sendEvent(button, &enter);
    QTest::qWait(350);
    QVERIFY(!tooltip->tipwindow);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    QTest::qWait(300);
    QVERIFY(!tooltip->tipwindow); // left before the delay: nothing shows

    QCoreApplication::sendEvent(button, &enter);
    // Entering again without leaving lets the tip open within 1 s.
    QTRY_VERIFY_WITH_TIMEOUT(tooltip->tipwindow, 1000);
    QCOMPARE(tooltip->tipwindow->text(), tooltip->text);
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    // The tip sits 18 px right of the button's left edge and 8 px below its bottom, in global
    // coordinates.
    QCOMPARE(tooltip->tipwindow->pos(), QPoint(corner.x() + 18, corner.y() + button->height() + 8));
    QVERIFY(tooltip->tipwindow->windowFlags() & Qt::ToolTip);
    // A Wayland compositor places a popup only against the window it belongs to.
    QVERIFY(tooltip->tipwindow->windowHandle());
    QCOMPARE(tooltip->tipwindow->windowHandle()->transientParent(), window().windowHandle());

    // A press hides the tip at once. Waiting 700 ms shows that the press also cancels the pending
    // delay.
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(!tooltip->tipwindow);
    QTest::qWait(700);
    QVERIFY(!tooltip->tipwindow); // it comes back only after leaving and entering again
    // Release so the button is not left pressed.
    QTest::mouseRelease(button, Qt::LeftButton);
}

// The tooltip's text wraps at 320 px; its 8 px side padding and 1 px border lie around that.
void StatusLineTest::long_tooltip_text_wraps_at_320_px()
{
    window().show();
    QPushButton button(QStringLiteral("x"), &window());
    const QString text =
        QStringLiteral("現在の編集内容を設定ファイルへ反映し、検出したCorvane ALSA Hostサービスを再起動します");
    // Delay 0, and _show is called directly, so no timer or enter event is involved.
    ToolTip tooltip(&button, text, 0);
    tooltip._show();
    QVERIFY(tooltip.tipwindow);
    QLabel *label = tooltip.tipwindow;
    QVERIFY(label->wordWrap());
    // 320 px of text plus 8 px padding and 1 px border on each side: 338 px.
    QCOMPARE(label->width(), 320 + 2 * 8 + 2 * 1);
    // Only "more than one line" is checked, since the exact line count depends on the font.
    QVERIFY(label->height() > 2 * label->fontMetrics().height()); // more than one line of text
    tooltip._hide();

    ToolTip short_tip(&button, QStringLiteral("短い説明"), 0);
    short_tip._show();
    // Short text does not wrap; the width is the text's advance plus the same 18 px of padding and
    // border.
    QVERIFY(!short_tip.tipwindow->wordWrap());
    QCOMPARE(short_tip.tipwindow->width(),
             short_tip.tipwindow->fontMetrics().horizontalAdvance(QStringLiteral("短い説明")) + 2 * 8 + 2 * 1);
}

void StatusLineTest::empty_tooltip_never_opens()
{
    window().show();
    QPushButton button(QStringLiteral("x"), &window());
    ToolTip tooltip(&button, QString(), 50);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    // Four times the 50 ms delay passes without a tip, because the text is empty.
    QTest::qWait(200);
    QVERIFY(!tooltip.tipwindow);
}

QTEST_MAIN(StatusLineTest)
#include "tst_status_line.moc"
