#include "support/fake_systemctl.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

// A screen reader hears a label's accessible name: every label that shows information must
// expose its current text there, at every step of the user's work.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        systemctl = std::make_unique<FakeSystemctl>(env->path(QStringLiteral("scenario")));
        const QString folder = env->path(QStringLiteral("hq"));
        QDir().mkpath(folder);
        systemctl->add_unit(QStringLiteral("corvane_sync_host2.service"),
                            FakeSystemctl::show_output(QStringLiteral("loaded"), QStringLiteral("active"),
                                                       QStringLiteral("enabled"), QString(), folder));
        target = env->write_file(QStringLiteral("hq/syncalsa_setting.inf"), "[General]\nMode=on\n");
        fixture = std::make_unique<WindowFixture>(*env);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        fixture->settle();
    }
    void cleanup()
    {
        qunsetenv("FAKE_PKEXEC_MODE");
        fixture.reset();
        systemctl.reset();
        env.reset();
    }

    void labels_read_as_they_show_through_load_edit_and_apply();

private:
    EditorApp &window() { return *fixture->window; }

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

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeSystemctl> systemctl;
    std::unique_ptr<WindowFixture> fixture;
    QString target;
};

void AccessibilityTest::labels_read_as_they_show_through_load_edit_and_apply()
{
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
