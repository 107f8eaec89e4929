#include "support/host_window_test_case.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

// A screen reader hears a label's accessible name: every label that shows information must
// expose its current text there, at every step of the user's work.
class AccessibilityTest : public HostWindowTestCase
{
    Q_OBJECT

private slots:
    void labels_read_as_they_show_through_load_edit_and_apply();

private:
    // Every label with text, the toast included while it shows, read as a screen reader reads it.
    void expect_labels_read_as_shown(const char *step)
    {
        int checked = 0;
        for (QLabel *label : window().findChildren<QLabel *>()) {
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
            QVERIFY2(accessible, step);
            QVERIFY2(
                accessible->text(QAccessible::Name) == label->text(),
                qPrintable(QStringLiteral("%1: reads \"%2\" but shows \"%3\"")
                               .arg(QString::fromLatin1(step), accessible->text(QAccessible::Name), label->text())));
            ++checked;
        }
        QVERIFY(checked >= 6); // title, header state, guide, status, change label, path label...
    }
    void apply_and_wait()
    {
        fixture->dialogs->answers = {true, true}; // opened by hand: one more question
        window().apply_to_path();
        QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    }
};

void AccessibilityTest::labels_read_as_they_show_through_load_edit_and_apply()
{
    start_with("[General]\nMode=on\n");
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    fixture->settle();
    QCOMPARE(window().current_path(), std::optional<QString>(target));
    QCOMPARE(window().header_status_label()->text(), QStringLiteral("running"));
    expect_labels_read_as_shown("after start-up");

    window().open_from_entry();
    QVERIFY(window().toast_label()->isVisible());
    expect_labels_read_as_shown("after a reload");

    window().text()->moveCursor(QTextCursor::End);
    window().text()->insertPlainText(QStringLiteral("Extra=1\n"));
    QTRY_COMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    expect_labels_read_as_shown("after an edit");

    qputenv("FAKE_PKEXEC_MODE", "deny");
    apply_and_wait();
    QCOMPARE(window().toast_label()->text(), QStringLiteral("設定反映失敗"));
    expect_labels_read_as_shown("after a failed apply");

    qunsetenv("FAKE_PKEXEC_MODE");
    apply_and_wait();
    QCOMPARE(window().status_var(), QStringLiteral("設定反映済み"));
    expect_labels_read_as_shown("after a successful apply");
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
