/*
 * Builds the editor window through WindowFixture and checks its titles and size limits, the six
 * grid rows with their named styles and stretch, each button's tooltip, the state before and after
 * start-up detection, and closing with and without edits. Each test slot gets a fresh
 * TestEnvironment from init and loses it in cleanup, and every fixture is built on that
 * environment. Dialogs go through fixture.dialogs: answers scripts the replies, and shown records
 * each dialog's kind, title and text for the tests to read back.
 */
#include "support/window_fixture.h"
#include "ui/styles.h"
#include "ui/tooltip.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The window's layout, its start-up state and closing.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each of its data rows, so every row starts
    // from a new environment; cleanup destroys it afterwards.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void has_title_and_sizes_data();
    void has_title_and_sizes();
    void lays_out_six_rows_with_their_styles();
    void only_the_editor_row_grows();
    void buttons_carry_their_tooltips_data();
    void buttons_carry_their_tooltips();
    void starts_with_restart_buttons_disabled_and_nothing_loaded();
    void closes_at_once_without_edits();
    void asks_before_closing_with_edits_and_no_keeps_everything();
    void typing_before_any_load_counts_as_an_edit();

private:
    // Fixtures hold this environment by reference, so each fixture must be gone before cleanup
    // resets the pointer.
    std::unique_ptr<TestEnvironment> env;
};

// Only the window title carries the version, and the demo row adds the same suffix to both titles.
void MainWindowTest::has_title_and_sizes_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("window_title");
    QTest::addColumn<QString>("header_title");
    QTest::newRow("normal") << false << QStringLiteral("Corvane ALSA Host Setting Editor for Linux 1.0")
                            << QStringLiteral("Corvane ALSA Host Setting Editor for Linux");
    QTest::newRow("demo") << true << QStringLiteral("Corvane ALSA Host Setting Editor for Linux 1.0 (デモ)")
                          << QStringLiteral("Corvane ALSA Host Setting Editor for Linux (デモ)");
}

void MainWindowTest::has_title_and_sizes()
{
    QFETCH(bool, demo);
    QFETCH(QString, window_title);
    QFETCH(QString, header_title);
    WindowOptions options;
    options.demo = demo;
    WindowFixture fixture(*env, options);
    EditorApp &window = *fixture.window;
    QCOMPARE(window.windowTitle(), window_title);
    QCOMPARE(window.header_title_label()->text(), header_title);
    // The window opens at 1120x720. A later request for 600x400 is clamped to the 1100x620
    // minimum, even though the window is not shown.
    QCOMPARE(window.size(), QSize(1120, 720));
    QCOMPARE(window.minimumSize(), QSize(1100, 620));
    window.resize(600, 400);
    QCOMPARE(window.size(), QSize(1100, 620));
}

void MainWindowTest::lays_out_six_rows_with_their_styles()
{
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    auto *grid = qobject_cast<QGridLayout *>(window.layout());
    QVERIFY(grid);
    const QList<std::pair<QFrame *, QString>> rows = {
        {window.header(), QStringLiteral("Header.TFrame")},    {window.path_frame(), QStringLiteral("Path.TFrame")},
        {window.btn_frame(), QStringLiteral("App.TFrame")},    {window.guide_frame(), QStringLiteral("App.TFrame")},
        {window.editor_frame(), QStringLiteral("App.TFrame")}, {window.status_frame(), QStringLiteral("App.TFrame")}};
    // Each frame must sit in column 0 of its own row, and only row 4 (the editor frame) may
    // stretch, with factor 1. only_the_editor_row_grows then checks this in pixels.
    for (int row = 0; row < rows.size(); ++row) {
        QCOMPARE(grid->itemAtPosition(row, 0)->widget(), rows[row].first);
        QCOMPARE(named_style_of(rows[row].first), rows[row].second);
        QCOMPARE(grid->rowStretch(row), row == 4 ? 1 : 0);
    }
    QCOMPARE(window.header_info_label()->text(), QStringLiteral("Ver. 1.0 | ALSA Host Status : "));
    QCOMPARE(named_style_of(window.header_info_label()), QStringLiteral("HeaderInfo.TLabel"));
    QCOMPARE(window.note_label()->text(), QStringLiteral("設定ファイルを直接編集できます"));
    QCOMPARE(named_style_of(window.guide_label()), QStringLiteral("Guide.TLabel"));
    QCOMPARE(window.text()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(window.text()->isUndoRedoEnabled());
    // The toast label lives inside the editor frame and starts hidden.
    QVERIFY(window.toast_label()->isHidden());
    QCOMPARE(window.toast_label()->parentWidget(), window.editor_frame());
}

void MainWindowTest::only_the_editor_row_grows()
{
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    window.show();
    // Sizes are read only after the window is exposed, so the layout has given the frames their
    // shown geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int header_height = window.header()->height();
    const int editor_height = window.editor_frame()->height();
    const int entry_width = window.path_entry()->width();
    // Going from 1120x720 to 1400x900 adds 280 pixels of width and 180 of height. All the extra
    // height goes to the stretching editor row and all the extra width to the path entry, while
    // the header keeps its height. QTRY_COMPARE polls until the layout has settled.
    window.resize(1400, 900);
    QTRY_COMPARE(window.editor_frame()->height(), editor_height + 180);
    QCOMPARE(window.header()->height(), header_height);
    QCOMPARE(window.path_entry()->width(), entry_width + 280);
}

void MainWindowTest::buttons_carry_their_tooltips_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    // Each row pairs a button's visible caption with its full tooltip text, and every \n in the
    // text must appear there as a line break.
    QTest::newRow("browse") << "参照"
                            << "編集する syncalsa_setting.inf をファイル選択で開きます";
    QTest::newRow("open") << "開く / 再読込"
                          << "入力欄のパスを開き直します\n現在の変更がある場合は確認します";
    QTest::newRow("detect") << "自動検出"
                            << "環境変数とCorvane ALSA Hostサービスから設定ファイルを自動検出します";
    QTest::newRow("diff") << "差分確認"
                          << "現在の編集内容と、読み込み時の設定ファイルとの差分を確認します";
    QTest::newRow("status") << "状態確認"
                            << "Corvane ALSA Host サービスの動作状態を確認します";
    QTest::newRow("apply") << "設定のみ反映"
                           << "現在の編集内容を選択中の設定ファイルへ反映します\nALSA Hostは再起動しません\n"
                              "反映前に自動バックアップを作成します\n自動バックアップは最新20件まで保持されます";
    QTest::newRow("apply and restart")
        << "反映して再起動"
        << "現在の編集内容を設定ファイルへ反映し、検出したCorvane ALSA "
           "Hostサービスを再起動します\n通常はこちらを使います\n"
           "反映前に自動バックアップを作成します\n自動バックアップは最新20件まで保持されます";
    QTest::newRow("restart") << "ALSA Host再起動"
                             << "設定ファイルは変更せず、検出したCorvane ALSA Hostサービスだけを再起動します";
    QTest::newRow("save")
        << "一時保存"
        << "現在の編集内容を一時保存します\n反映先の設定ファイルは変更しません\n一時保存は毎回上書きされます";
    QTest::newRow("backup") << "バックアップ作成"
                            << "現在の編集内容をバックアップとして保存します";
    QTest::newRow("open backups") << "バックアップを開く"
                                  << "バックアップの保存先フォルダを開きます";
    QTest::newRow("backup history")
        << "バックアップ履歴"
        << "自動バックアップと手動バックアップの一覧を開き、編集内容との差分を確認できます\n"
           "選んだバックアップを編集欄に読み込めます";
}

void MainWindowTest::buttons_carry_their_tooltips()
{
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    WindowFixture fixture(*env);
    QPushButton *found = nullptr;
    // Buttons are matched by caption; if two shared one, the last in findChildren order would be
    // checked.
    for (QPushButton *button : fixture.window->findChildren<QPushButton *>())
        if (button->text() == caption)
            found = button;
    QVERIFY2(found, qPrintable(caption));
    // The tooltip is a ToolTip child of the button whose text and delay fields are read directly.
    // The button's accessible name must also equal its caption.
    auto *tooltip = found->findChild<ToolTip *>();
    QVERIFY(tooltip);
    QCOMPARE(tooltip->text, tip);
    QCOMPARE(tooltip->delay, 500);
    QCOMPARE(found->accessibleName(), caption);
}

void MainWindowTest::starts_with_restart_buttons_disabled_and_nothing_loaded()
{
    WindowOptions options;
    options.wait_for_start_up = false; // the buttons as built, before any answer
    WindowFixture fixture(*env, options);
    EditorApp &window = *fixture.window;
    // Because start-up waiting is off, these checks see the widgets as constructed: both restart
    // buttons disabled and the status label showing unknown in its own style.
    QVERIFY(!window.apply_restart_button()->isEnabled());
    QVERIFY(!window.restart_button()->isEnabled());
    QCOMPARE(window.header_status_label()->text(), QStringLiteral("unknown"));
    QCOMPARE(named_style_of(window.header_status_label()), QStringLiteral("HeaderInfoUnknown.TLabel"));
    // After detection has run, the label must change and restart must stay disabled. No path is
    // loaded, and the editor stays empty and editable.
    fixture.wait_for_detection();
    QCOMPARE(window.header_status_label()->text(), QStringLiteral("not found")); // no unit in this test
    QVERIFY(!window.restart_button()->isEnabled());
    QVERIFY(fixture.dialogs->shown.isEmpty()); // the start-up detection asks nothing
    QVERIFY(!window.current_path());
    QCOMPARE(window.get_editor_text(), QString());
    QVERIFY(!window.text()->isReadOnly());
}

void MainWindowTest::closes_at_once_without_edits()
{
    WindowFixture fixture(*env);
    // on_close returns whether closing may go ahead, and unchanged text closes without a question.
    QVERIFY(fixture.window->on_close());
    QVERIFY(fixture.dialogs->shown.isEmpty());
}

void MainWindowTest::asks_before_closing_with_edits_and_no_keeps_everything()
{
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    window.show();
    window.text()->setFocus();
    // Key clicks into the focused editor are what set modified, and QTRY_VERIFY polls until the
    // window has noticed.
    QTest::keyClicks(window.text(), QStringLiteral("Mode=on"));
    QTRY_VERIFY(window.modified());
    // The scripted No makes close() return false. The window stays open with its typed text and
    // undo history, and the next scripted Yes lets on_close agree.
    fixture.dialogs->answers = {false};
    QVERIFY(!window.close());
    QCOMPARE(fixture.dialogs->shown.last().title, QStringLiteral("終了確認"));
    QCOMPARE(fixture.dialogs->shown.last().text, QStringLiteral("未保存の変更があります。終了しますか？"));
    QVERIFY(window.isVisible());
    QCOMPARE(window.get_editor_text(), QStringLiteral("Mode=on"));
    QVERIFY(window.text()->document()->isUndoAvailable());
    fixture.dialogs->answers = {true};
    QVERIFY(window.on_close());
}

void MainWindowTest::typing_before_any_load_counts_as_an_edit()
{
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    // Even with nothing loaded, one key press marks the window modified and sets the
    // unsaved-changes status.
    QTest::keyClick(window.text(), Qt::Key_A);
    QTRY_VERIFY(window.modified());
    QCOMPARE(window.status_var(), QStringLiteral("未反映の変更あり"));
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
