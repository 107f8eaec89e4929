/*
 * Checks how the window finds its settings file and its unit through the fake systemctl, both at
 * start-up and from the detect button. It also checks how the header shows the state of the unit
 * that matches the path in the field, and what the status report holds. Each test gets a fresh
 * temporary environment and fake systemctl from init and registers units with add_unit. It then
 * builds the window through WindowFixture, so start-up detection runs against exactly those units.
 * Dialogs are scripted: answers are queued before an action, and shown records every dialog in
 * order.
 */
#include "core/files/text_io.h"
#include "support/fake_systemctl.h"
#include "support/window_fixture.h"
#include "ui/styles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Start-up detection, the header's unit state, the detect button and the status report.
class ServiceWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. The fake systemctl keeps its scenario in a folder of the fresh
    // environment, so no unit carries over from one test to the next.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        systemctl = std::make_unique<FakeSystemctl>(env->path(QStringLiteral("scenario")));
    }
    // The fake systemctl is dropped before the environment that holds its folder.
    void cleanup()
    {
        systemctl.reset();
        env.reset();
    }

    void start_up_loads_the_units_file_silently();
    void start_up_without_a_file_says_not_detected();
    void start_up_reports_a_units_file_it_cannot_read();
    void detect_button_asks_and_offers_the_dialog();
    void detect_button_respects_unsaved_edits();
    void header_follows_the_unit_of_the_field_data();
    void header_follows_the_unit_of_the_field();
    void slow_refresh_leaves_the_window_responsive();
    void two_status_presses_open_two_reports();
    void report_without_unit();

private:
    // A unit whose working folder is `folder` below the temporary home.
    QString add_unit(const QString &name, const QString &active_state, const QString &folder)
    {
        const QString path = env->path(folder);
        QDir().mkpath(path);
        // Both the unit's show output and its cat output name the folder as its working directory.
        // Detection looks for the settings file there, as the start-up test shows with hq.
        systemctl->add_unit(name,
                            FakeSystemctl::show_output(QStringLiteral("loaded"), active_state,
                                                       QStringLiteral("enabled"), QString(), path),
                            QStringLiteral("[Service]\nWorkingDirectory=%1\n").arg(path));
        return path;
    }
    // Both are rebuilt for each test by init and released by cleanup.
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeSystemctl> systemctl;
};

void ServiceWindowTest::start_up_loads_the_units_file_silently()
{
    const QString folder =
        add_unit(QStringLiteral("corvane_sync_host2.service"), QStringLiteral("active"), QStringLiteral("hq"));
    const QString file = env->write_file(QStringLiteral("hq/syncalsa_setting.inf"), "[General]\n");
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    // The detection asks systemd (show for each unit, cat for the one that exists; the units are
    // asked at once, so in any order), and its answer also serves the header: start-up runs
    // systemctl no more than that.
    QCOMPARE(systemctl->calls().size(), 3);
    // No header refresh is left running, because the header took its state from the detection's
    // answer.
    QCOMPARE(window.refreshes_under_way(), 0);
    QCOMPARE(window.header_status_label()->text(), QStringLiteral("running"));
    window.show();
    QCOMPARE(window.current_path(), std::optional<QString>(file));
    QCOMPARE(window.path_var(), file);
    // The path is recorded as found through its unit, in the form service:<unit name>.
    QCOMPARE(window.path_source(), QStringLiteral("service:corvane_sync_host2.service"));
    QCOMPARE(window.status_var(), QStringLiteral("設定ファイル読込済み"));
    QVERIFY(fixture.dialogs->shown.isEmpty());
    QVERIFY(window.toast_label()->isHidden());
    QTRY_COMPARE(window.header_status_label()->text(), QStringLiteral("running"));
    QCOMPARE(named_style_of(window.header_status_label()), QStringLiteral("HeaderInfoRunning.TLabel"));
    // Both restart actions are enabled once a unit has been found.
    QVERIFY(window.apply_restart_button()->isEnabled());
    QVERIFY(window.restart_button()->isEnabled());
    QTest::qWait(400); // past the latest moment the start-up queries would be let go
    // There are still three calls after the wait, so nothing queued at start-up ran systemctl
    // again later.
    QCOMPARE(systemctl->calls().size(), 3);
    Q_UNUSED(folder);
}

void ServiceWindowTest::start_up_without_a_file_says_not_detected()
{
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    // With no unit registered, detection finds nothing. The window still opens with no dialog and
    // shows the not-detected status in the error style.
    QCOMPARE(window.status_var(), QStringLiteral("設定ファイル未検出"));
    QCOMPARE(window.modified_label()->text(), QStringLiteral("未検出"));
    QCOMPARE(named_style_of(window.modified_label()), QStringLiteral("StatusError.TLabel"));
    QCOMPARE(window.path_var(), QString());
    QVERIFY(fixture.dialogs->shown.isEmpty());
    QVERIFY(window.toast_label()->isHidden());
    // The header reaches not found only after its own refresh, so the test waits for it. Restart
    // then stays disabled.
    QTRY_COMPARE(window.header_status_label()->text(), QStringLiteral("not found"));
    QCOMPARE(named_style_of(window.header_status_label()), QStringLiteral("HeaderInfoError.TLabel"));
    QVERIFY(!window.restart_button()->isEnabled());
}

// The file is first read on the detection's worker; a failure there is reported as any load's.
void ServiceWindowTest::start_up_reports_a_units_file_it_cannot_read()
{
    add_unit(QStringLiteral("corvane_sync_host2.service"), QStringLiteral("active"), QStringLiteral("hq"));
    QFile too_big(env->write_file(QStringLiteral("hq/syncalsa_setting.inf"), "[General]\n"));
    // Growing the file one byte past MAX_SETTINGS_FILE_BYTES makes the read fail, while the unit
    // and its folder are found as usual.
    QVERIFY(too_big.resize(MAX_SETTINGS_FILE_BYTES + 1));
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    // A failed read leaves no current path, a toast and exactly one error dialog whose text starts
    // with the read-failure sentence.
    QVERIFY(!window.current_path());
    QCOMPARE(window.toast_label()->text(), QStringLiteral("読み込みに失敗しました"));
    QCOMPARE(fixture.dialogs->shown.size(), 1);
    QCOMPARE(fixture.dialogs->shown[0].kind, QStringLiteral("error"));
    QCOMPARE(fixture.dialogs->shown[0].title, QStringLiteral("Error"));
    QVERIFY2(fixture.dialogs->shown[0].text.startsWith(QStringLiteral("読み込みに失敗しました。\n")),
             qPrintable(fixture.dialogs->shown[0].text));
}

void ServiceWindowTest::detect_button_asks_and_offers_the_dialog()
{
    WindowFixture fixture(*env);
    // The single queued yes answers the question about choosing the file by hand, which is why an
    // open dialog follows as the second dialog.
    fixture.dialogs->answers = {true};
    fixture.window->auto_detect_config(false);
    fixture.wait_for_detection();
    QCOMPARE(fixture.window->toast_label()->text(), QStringLiteral("設定ファイルを検出できませんでした"));
    QCOMPARE(fixture.dialogs->shown.size(), 2);
    QCOMPARE(fixture.dialogs->shown[0].title, QStringLiteral("自動検出"));
    QCOMPARE(fixture.dialogs->shown[0].text,
             QStringLiteral("syncalsa_setting.infを自動検出できませんでした。\nファイルを手動で選択しますか？"));
    QCOMPARE(fixture.dialogs->shown[1].kind, QStringLiteral("open"));

    // Found on a later press: loaded with its notice.
    add_unit(QStringLiteral("corvane_sync_host.service"), QStringLiteral("active"), QStringLiteral("normal"));
    const QString file = env->write_file(QStringLiteral("normal/syncalsa_setting.inf"), "A=1\n");
    // The unit was added after the window was built. The second press asks systemctl again and now
    // finds the file in that unit's working folder.
    fixture.window->auto_detect_config(false);
    fixture.wait_for_detection();
    QCOMPARE(fixture.window->current_path(), std::optional<QString>(file));
    QCOMPARE(fixture.window->toast_label()->text(), QStringLiteral("設定ファイル自動検出完了"));
}

void ServiceWindowTest::detect_button_respects_unsaved_edits()
{
    add_unit(QStringLiteral("corvane_sync_host.service"), QStringLiteral("active"), QStringLiteral("normal"));
    env->write_file(QStringLiteral("normal/syncalsa_setting.inf"), "A=1\n");
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    window.text()->moveCursor(QTextCursor::End);
    // Typing without a newline gives the editor text A=1\nB=2. That text must survive when the
    // reload is declined.
    QTest::keyClicks(window.text(), QStringLiteral("B=2"));
    QTRY_VERIFY(window.modified());
    // Declining the reload question keeps the typed text. The second press, answered yes, replaces
    // it with the file's contents.
    fixture.dialogs->answers = {false};
    window.auto_detect_config(false);
    fixture.wait_for_detection();
    QCOMPARE(fixture.dialogs->shown.last().text,
             QStringLiteral("未保存の変更があります。設定ファイルを自動検出して開き直しますか？"));
    QCOMPARE(window.get_editor_text(), QStringLiteral("A=1\nB=2"));
    fixture.dialogs->answers = {true};
    window.auto_detect_config(false);
    fixture.wait_for_detection();
    QCOMPARE(window.get_editor_text(), QStringLiteral("A=1\n"));
    // The two dialogs are the two reload questions.
    QCOMPARE(fixture.dialogs->shown.size(), 2); // the load itself asks nothing more
}

void ServiceWindowTest::header_follows_the_unit_of_the_field_data()
{
    QTest::addColumn<QString>("hq_state");
    QTest::addColumn<QString>("field_folder");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("style");
    // Each row sets the state of the unit in hq while the unit in normal stays active. The field
    // points at a settings file in field_folder.
    QTest::newRow("file of the stopped unit") << "inactive"
                                              << "hq"
                                              << "stopped"
                                              << "HeaderInfoStopped.TLabel";
    // With the field outside both units' folders, the header shows the other, active unit as
    // running.
    QTest::newRow("file elsewhere: the running unit") << "inactive"
                                                      << "elsewhere"
                                                      << "running"
                                                      << "HeaderInfoRunning.TLabel";
    // A state that is neither active nor inactive is shown as it is, in the unknown style.
    QTest::newRow("transitional state") << "activating"
                                        << "hq"
                                        << "activating"
                                        << "HeaderInfoUnknown.TLabel";
}

void ServiceWindowTest::header_follows_the_unit_of_the_field()
{
    QFETCH(QString, hq_state);
    QFETCH(QString, field_folder);
    QFETCH(QString, label);
    QFETCH(QString, style);
    add_unit(QStringLiteral("corvane_sync_host2.service"), hq_state, QStringLiteral("hq"));
    add_unit(QStringLiteral("corvane_sync_host.service"), QStringLiteral("active"), QStringLiteral("normal"));
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    // Start-up detection is let finish before the field changes, so the refresh below is the one
    // that sets the header.
    fixture.settle();
    window.set_path_var(env->path(field_folder + QStringLiteral("/syncalsa_setting.inf")));
    window.refresh_service_state();
    QTRY_COMPARE(window.header_status_label()->text(), label);
    QCOMPARE(named_style_of(window.header_status_label()), style);
    // The restart actions stay enabled even when the matched unit is stopped.
    QVERIFY(window.apply_restart_button()->isEnabled());
    QVERIFY(window.restart_button()->isEnabled());
}

void ServiceWindowTest::slow_refresh_leaves_the_window_responsive()
{
    add_unit(QStringLiteral("corvane_sync_host.service"), QStringLiteral("active"), QStringLiteral("normal"));
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    fixture.settle();
    // From here on, every systemctl call waits two seconds.
    systemctl->set_delay(2);
    // The header is set to unknown by hand first, so the later running label can only come from
    // the new refresh.
    window._finish_service_refresh(std::nullopt, QStringLiteral("unknown"));
    QElapsedTimer clock;
    clock.start();
    window.refresh_service_state();
    // refresh_service_state must return at once, well under the two-second delay, and leave the
    // query running.
    QVERIFY(clock.elapsed() < 500);
    QTest::qWait(200); // the event loop runs meanwhile
    QCOMPARE(window.header_status_label()->text(), QStringLiteral("unknown"));
    // The answer arrives only after the delay, so up to 15 seconds are allowed.
    QTRY_COMPARE_WITH_TIMEOUT(window.header_status_label()->text(), QStringLiteral("running"), 15000);
}

void ServiceWindowTest::two_status_presses_open_two_reports()
{
    add_unit(QStringLiteral("corvane_sync_host2.service"), QStringLiteral("active"), QStringLiteral("hq"));
    // The status command for this unit prints nothing and exits with code 4. The report shows this
    // as (no output) and the exit code.
    systemctl->set_status(QStringLiteral("corvane_sync_host2.service"), QString(), 4);
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    window.show_status();
    QCOMPARE(window.toast_label()->text(), QStringLiteral("状態確認中..."));
    // A second press while the first report is still being built opens its own report instead of
    // being dropped.
    window.show_status();
    // Reports are found as child widgets that are windows of their own and carry the report title.
    const auto reports = [&] {
        QList<QWidget *> found;
        for (QWidget *child : window.findChildren<QWidget *>())
            if (child->isWindow() && child->windowTitle() == QStringLiteral("Corvane ALSA Host 状態"))
                found.append(child);
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 2, 15000);
    // In the candidate list, the detected unit is marked with an asterisk and the others are
    // indented by two spaces. A line of 72 equals signs separates the list from the status
    // command's output.
    const QString expected = QStringLiteral("Detected service: corvane_sync_host2.service\n\nService candidates:\n"
                                            "* corvane_sync_host2.service: load=loaded, active=active, unit=enabled\n"
                                            "  corvane_sync_host.service: load=not-found, active=inactive, unit=-\n\n")
                             + QString(72, QLatin1Char('=')) + QStringLiteral("\n(no output)\nexit code: 4");
    for (QWidget *report : reports())
        QCOMPARE(report->findChild<QPlainTextEdit *>()->toPlainText(), expected);
    // The toast reports completion only after both reports are up.
    QTRY_COMPARE(window.toast_label()->text(), QStringLiteral("状態確認完了"));
}

void ServiceWindowTest::report_without_unit()
{
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    window.show_status();
    // The editor is one text view; the report brings the second.
    QTRY_COMPARE_WITH_TIMEOUT(window.findChildren<QPlainTextEdit *>().size(), 2, 15000);
    const QPlainTextEdit *view = window.findChildren<QPlainTextEdit *>().last();
    // With no unit found, both candidates are listed as not-found and unmarked. The part after the
    // separator is a not-found sentence instead of command output.
    QCOMPARE(view->toPlainText(),
             QStringLiteral("Detected service: (not found)\n\nService candidates:\n"
                            "  corvane_sync_host2.service: load=not-found, active=inactive, unit=-\n"
                            "  corvane_sync_host.service: load=not-found, active=inactive, unit=-\n\n")
                 + QString(72, QLatin1Char('=')) + QStringLiteral("\nCorvane ALSA Host service was not found."));
}

QTEST_MAIN(ServiceWindowTest)
#include "tst_service_window.moc"
