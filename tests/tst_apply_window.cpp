/*
 * Exercises apply_to_path, apply_and_restart and restart_host against the fake pkexec and
 * systemctl in a temporary home. init makes a fresh environment and scenario folder; most tests
 * call start_with_target, which registers the running unit with hq/ as its working directory,
 * writes the target there with a known mode and times, then builds the window so detection finds
 * it. Answers are scripted in the order the questions come, and each run is awaited through
 * running_task() before the file, backups, dialogs and toast are compared. Data functions feed
 * their rows into the test of the same name.
 */
#include "core/apply/backup_files.h"
#include "core/files/paths.h"
#include "support/fake_systemctl.h"
#include "support/window_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

// Applying the editor's text through the fake pkexec, and its failures.
class ApplyWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        systemctl = std::make_unique<FakeSystemctl>(env->path(QStringLiteral("scenario")));
        // Each test starts without a pkexec mode.
        qunsetenv("FAKE_PKEXEC_MODE");
    }
    void cleanup()
    {
        qunsetenv("FAKE_PKEXEC_MODE");
        // The window goes first, then the fake systemctl restores its variable, and the
        // environment last restores HOME and PATH and removes the temporary home that holds the
        // scenario folder.
        fixture.reset();
        systemctl.reset();
        env.reset();
    }

    void applies_the_text_with_backups();
    void applies_and_restarts_the_chosen_unit();
    void applies_a_relative_target_where_the_user_is();
    void reports_failures_before_any_run_data();
    void reports_failures_before_any_run();
    void failing_runs_keep_the_edits_data();
    void failing_runs_keep_the_edits();
    void failed_temporary_save_stops_before_the_backup();
    void failed_automatic_backup_asks_data();
    void failed_automatic_backup_asks();
    void refuses_a_second_request_after_the_question();
    void restarts_the_unit_named_in_the_question();
    void reports_a_failed_restart_data();
    void reports_a_failed_restart();

private:
    // A target file in a unit's folder, loaded as the user would have it after detection.
    QString start_with_target(const QByteArray &content)
    {
        const QString folder = env->path(QStringLiteral("hq"));
        QDir().mkpath(folder);
        // The unit's working directory is the folder below, so detection takes its settings file
        // as the target.
        systemctl->add_unit(QStringLiteral("corvane_sync_host2.service"),
                            FakeSystemctl::show_output(QStringLiteral("loaded"), QStringLiteral("active"),
                                                       QStringLiteral("enabled"), QString(), folder),
                            QString());
        const QString target = env->write_file(QStringLiteral("hq/syncalsa_setting.inf"), content);
        ::chmod(QFile::encodeName(target).constData(), 0640);
        const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), old_times, 0);
        // The window is built only after the file exists, so start-up detection loads it.
        fixture = std::make_unique<WindowFixture>(*env);
        return target;
    }
    EditorApp &window() { return *fixture->window; }
    // Types at the end of the text, as the user would (non-ASCII through the cursor).
    void edit(const QString &text)
    {
        window().text()->moveCursor(QTextCursor::End);
        window().text()->textCursor().insertText(text);
        QTRY_VERIFY(window().modified());
    }
    QStringList auto_backups() const
    {
        // Folders are counted as well as files.
        return QDir(BACKUP_AUTO_DIR()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeSystemctl> systemctl;
    std::unique_ptr<WindowFixture> fixture;
};

void ApplyWindowTest::applies_the_text_with_backups()
{
    const QString target = start_with_target("[General]\nMode=off\n");
    // A non-ASCII addition checks that the text reaches the file as UTF-8.
    edit(QStringLiteral("Extra=設定\n"));
    fixture->dialogs->answers = {true};
    window().apply_to_path();
    // A detected target asks only the one confirming question.
    QCOMPARE(fixture->dialogs->shown.first().title, QStringLiteral("設定のみ反映")); // detected: one question
    QVERIFY(window().running_task());
    // While the run is under way the status shows the busy state.
    QCOMPARE(window().status_var(), QStringLiteral("処理中"));
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);

    const QByteArray applied = QByteArray("[General]\nMode=off\nExtra=設定\n");
    QCOMPARE(read_bytes(target), applied);
    // The .bak beside the target and the automatic backup both hold the text from before the
    // apply.
    QCOMPARE(read_bytes(target + QStringLiteral(".bak")), QByteArray("[General]\nMode=off\n"));
    const QStringList backups = auto_backups();
    QCOMPARE(backups.size(), 1);
    const QString backup = join_path(BACKUP_AUTO_DIR(), backups.first());
    QCOMPARE(read_bytes(backup), QByteArray("[General]\nMode=off\n"));
    struct stat info
    {};
    QCOMPARE(::stat(QFile::encodeName(backup).constData(), &info), 0);
    // The backup keeps the original's permission bits and modification time set by
    // start_with_target.
    QCOMPARE(int(info.st_mode & 07777), 0640);
    QCOMPARE(qint64(info.st_mtim.tv_sec), qint64(1000000000));

    QCOMPARE(window().get_editor_text(), QString::fromUtf8(applied));
    QCOMPARE(window().original_text(), QString::fromUtf8(applied));
    QVERIFY(!window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("設定反映済み"));
    QCOMPARE(window().modified_label()->text(), QStringLiteral("反映済み"));
    QCOMPARE(fixture->dialogs->shown.last().text, QStringLiteral("完了しました。"));
    QCOMPARE(window().toast_label()->text(), QStringLiteral("設定のみ反映完了"));
    // A settings-only apply never sends restart to systemctl.
    QVERIFY(!systemctl->calls().join(QLatin1Char('\n')).contains(QStringLiteral("restart")));
}

void ApplyWindowTest::applies_and_restarts_the_chosen_unit()
{
    const QString target = start_with_target("A=1\n");
    window().set_path_var(target);
    // Opening a path typed by hand makes path_source manual, which adds a question before the
    // restart confirmation.
    window().open_from_entry(); // chosen by hand: one more question
    QCOMPARE(window().path_source(), QStringLiteral("manual"));
    edit(QStringLiteral("B=2\n"));
    // The first answer accepts the hand-chosen file, the second the restart.
    fixture->dialogs->answers = {true, true};
    window().apply_and_restart();
    fixture->wait_for_detection();
    QCOMPARE(fixture->dialogs->shown[0].title, QStringLiteral("手動選択した設定ファイル"));
    QCOMPARE(fixture->dialogs->shown[0].text,
             QStringLiteral("手動で選択した設定ファイルへ反映してからALSA Hostを再起動します。\n\n%1\n\n続行しますか？")
                 .arg(target));
    QCOMPARE(fixture->dialogs->shown[1].title, QStringLiteral("反映して再起動（推奨）"));
    QVERIFY(fixture->dialogs->shown[1].text.contains(QStringLiteral("再起動対象:\ncorvane_sync_host2.service")));
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    QCOMPARE(read_bytes(target), QByteArray("A=1\nB=2\n"));
    // Exactly one restart call, for the unit named in the question.
    QCOMPARE(systemctl->calls().filter(QStringLiteral("restart")),
             QStringList{QStringLiteral("restart corvane_sync_host2.service")});
    QCOMPARE(window().toast_label()->text(), QStringLiteral("反映して再起動完了"));
    QCOMPARE(fixture->dialogs->shown.last().title, QStringLiteral("反映して再起動（推奨）"));
}

void ApplyWindowTest::applies_a_relative_target_where_the_user_is()
{
    const QString target = start_with_target("A=1\n");
    const QString administrators_home = env->path(QStringLiteral("root-home"));
    env->write_file(QStringLiteral("root-home/syncalsa_setting.inf"), "not this one\n");
    // The fake pkexec runs from another folder holding a decoy file of the same name, so a
    // relative target must be made absolute before the run.
    qputenv("FAKE_PKEXEC_CHDIR", QFile::encodeName(administrators_home));
    const QString previous_folder = QDir::currentPath();
    // The user's current folder is hq, where the relative name finds the real target.
    QDir::setCurrent(env->path(QStringLiteral("hq")));
    window().set_path_var(QStringLiteral("syncalsa_setting.inf"));
    edit(QStringLiteral("B=2\n"));
    fixture->dialogs->answers = {true};
    window().apply_to_path();
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    // Restored before the comparisons, so a failing compare does not leave the process in hq or
    // the variable set.
    QDir::setCurrent(previous_folder);
    qunsetenv("FAKE_PKEXEC_CHDIR");
    QCOMPARE(read_bytes(target), QByteArray("A=1\nB=2\n"));
    QCOMPARE(read_bytes(join_path(administrators_home, CONFIG_FILENAME)), QByteArray("not this one\n"));
}

void ApplyWindowTest::reports_failures_before_any_run_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("dialog_title");
    QTest::addColumn<QString>("dialog_text");
    // A field of only blanks counts as empty.
    QTest::newRow("empty field") << "  " << false << "設定ファイルを選択してください"
                                 << "Error"
                                 << "反映先の設定ファイルが選択されていません。";
    // A folder path gets the settings file name appended, as the expected text shows:
    // nothing-here/ becomes {home}/nothing-here/syncalsa_setting.inf.
    QTest::newRow("missing file") << "nothing-here/" << false << "設定ファイルが見つかりません"
                                  << "Error"
                                  << "設定ファイルが見つかりません。\n{home}/nothing-here/syncalsa_setting.inf";
    // The file exists but no unit is registered, so a restart finds no host.
    QTest::newRow("no unit") << "outside/syncalsa_setting.inf" << true << "ALSA Hostサービスが見つかりません"
                             << "反映して再起動"
                             << "Corvane ALSA Hostサービスを検出できませんでした。\n"
                                "設定のみ反映は実行できますが、サービス再起動はできません。";
}

void ApplyWindowTest::reports_failures_before_any_run()
{
    QFETCH(QString, field);
    QFETCH(bool, restart);
    QFETCH(QString, toast);
    QFETCH(QString, dialog_title);
    QFETCH(QString, dialog_text);
    // No start_with_target here: systemctl knows no unit, so detection finds none.
    env->write_file(QStringLiteral("outside/syncalsa_setting.inf"), "A=1\n");
    fixture = std::make_unique<WindowFixture>(*env);
    // A blank field goes in as it is; any other is made absolute below the home.
    window().set_path_var(field.trimmed().isEmpty() ? field : env->path(field));
    // Dropping the start-up dialogs leaves only the failure's dialog to count.
    fixture->dialogs->shown.clear();
    if (restart)
        window().apply_and_restart();
    else
        window().apply_to_path();
    fixture->wait_for_detection();
    QCOMPARE(window().toast_label()->text(), toast);
    QCOMPARE(fixture->dialogs->shown.size(), 1);
    QCOMPARE(fixture->dialogs->shown[0].title, dialog_title);
    QCOMPARE(fixture->dialogs->shown[0].text, dialog_text.replace(QStringLiteral("{home}"), env->home()));
    // No output file means the failure came before the temporary save.
    QVERIFY(!QFile::exists(OUTPUT_FILE()));
    QVERIFY(!window().running_task());
}

void ApplyWindowTest::failing_runs_keep_the_edits_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("expected_text");
    // Each expected text is the cause, a blank line, the failure line, then pkexec's captured
    // output or "(no output)".
    QTest::newRow("dismissed authentication")
        << QByteArray("dismiss")
        << "管理者認証がキャンセルされました。設定ファイルは変更されていません。\n\n失敗しました。\n\n(no output)";
    QTest::newRow("not authorised")
        << QByteArray("deny")
        << "管理者として実行する権限が認められませんでした（認証の失敗、または認証エージェントがありません）。"
           "設定ファイルは変更されていません。\n\n"
           "失敗しました。\n\nError executing command as another user: Not authorized\n\n"
           "This incident has been reported.";
}

void ApplyWindowTest::failing_runs_keep_the_edits()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, expected_text);
    const QString target = start_with_target("A=1\n");
    // The edit ends without a line break, so the comparisons expect no trailing newline.
    edit(QStringLiteral("B=2"));
    qputenv("FAKE_PKEXEC_MODE", mode);
    fixture->dialogs->answers = {true};
    window().apply_to_path();
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    QCOMPARE(fixture->dialogs->shown.last().kind, QStringLiteral("error"));
    QCOMPARE(fixture->dialogs->shown.last().title, QStringLiteral("設定のみ反映"));
    QCOMPARE(fixture->dialogs->shown.last().text, expected_text);
    QCOMPARE(window().toast_label()->text(), QStringLiteral("設定反映失敗"));
    QCOMPARE(read_bytes(target), QByteArray("A=1\n"));
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\nB=2"));
    // The file was not changed: the edits are still unapplied, and closing asks.
    QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    QVERIFY(window().modified());
    // The only scripted answer is used up, so the unsaved-changes question is declined and
    // on_close returns false.
    QVERIFY(!window().on_close());
    QCOMPARE(fixture->dialogs->shown.last().text, QStringLiteral("未保存の変更があります。終了しますか？"));
    // A failed run leaves no run files behind in the output folder.
    QVERIFY(QDir(OUTPUT_DIR()).entryList({QStringLiteral("*.run-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

void ApplyWindowTest::failed_temporary_save_stops_before_the_backup()
{
    start_with_target("A=1\n");
    edit(QStringLiteral("B=2"));
    QDir(OUTPUT_DIR()).removeRecursively();
    // A regular file where the output folder should be makes the temporary save fail; the message
    // carries an errno and ends in the quoted path.
    env->write_file(QStringLiteral("CorvaneALSAHostSettingEditor/output"), "a file in the way");
    fixture->dialogs->answers = {true};
    window().apply_to_path();
    QCOMPARE(window().toast_label()->text(), QStringLiteral("一時保存失敗"));
    QCOMPARE(fixture->dialogs->shown.last().title, QStringLiteral("Save Error"));
    QVERIFY(fixture->dialogs->shown.last().text.startsWith(QStringLiteral("保存に失敗しました。\n[Errno ")));
    QVERIFY(fixture->dialogs->shown.last().text.endsWith(QStringLiteral("output'")));
    // The apply stopped at the temporary save, before any automatic backup was made.
    QVERIFY(auto_backups().isEmpty());
    QVERIFY(!window().running_task());
    QVERIFY(window().modified());
}

void ApplyWindowTest::failed_automatic_backup_asks_data()
{
    QTest::addColumn<bool>("apply_anyway");
    QTest::newRow("no: nothing is written") << false;
    QTest::newRow("yes: applied without a backup") << true;
}

void ApplyWindowTest::failed_automatic_backup_asks()
{
    QFETCH(bool, apply_anyway);
    const QString target = start_with_target("A=1\n");
    edit(QStringLiteral("B=2"));
    // The automatic backups' folder leads into /proc, where not even the administrator makes a file.
    QVERIFY(QDir(BACKUP_AUTO_DIR()).removeRecursively());
    // The link makes every backup attempt fail while the folder path still exists.
    QVERIFY(QFile::link(QStringLiteral("/proc"), BACKUP_AUTO_DIR()));
    // The first answer confirms the apply, the second answers the backup-failure question, which
    // defaults to No.
    fixture->dialogs->answers = {true, apply_anyway};
    window().apply_to_path();
    const ScriptedDialogs::Shown question = fixture->dialogs->shown.at(1);
    QCOMPARE(question.title, QStringLiteral("バックアップ作成失敗"));
    QVERIFY(question.text.startsWith(QStringLiteral("反映前の自動バックアップを作成できませんでした。\n[Errno ")));
    QVERIFY(question.text.endsWith(QStringLiteral("バックアップなしで反映しますか？")));
    QVERIFY(question.default_no);
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    QCOMPARE(read_bytes(target), apply_anyway ? QByteArray("A=1\nB=2") : QByteArray("A=1\n"));
    // Declining leaves two dialogs, the question and the backup failure; applying anyway adds the
    // completion message as a third.
    QCOMPARE(fixture->dialogs->shown.size(), apply_anyway ? 3 : 2);
    if (apply_anyway)
        QCOMPARE(fixture->dialogs->shown.last().text, QStringLiteral("完了しました。"));
    else
        QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
}

void ApplyWindowTest::refuses_a_second_request_after_the_question()
{
    const QString target = start_with_target("A=1\n");
    // A first save gives the output file known contents to compare after the refused request.
    window().save_to_output(false);
    const QByteArray before = read_bytes(OUTPUT_FILE());
    edit(QStringLiteral("B=2"));
    // Marking the window busy stands for an apply or restart already under way.
    window().set_busy(true); // an apply or a restart is under way
    fixture->dialogs->answers = {true};
    window().apply_to_path();
    QCOMPARE(fixture->dialogs->shown.last().kind, QStringLiteral("warning"));
    QCOMPARE(fixture->dialogs->shown.last().title, QStringLiteral("Busy"));
    QCOMPARE(fixture->dialogs->shown.last().text, QStringLiteral("別の処理を実行中です。"));
    // The refused request must not overwrite the output file that a running job may be reading.
    QCOMPARE(read_bytes(OUTPUT_FILE()), before); // the running job's copy is untouched
    QVERIFY(auto_backups().isEmpty());
    QVERIFY(window().modified());
    QCOMPARE(read_bytes(target), QByteArray("A=1\n"));
}

void ApplyWindowTest::restarts_the_unit_named_in_the_question()
{
    start_with_target("A=1\n");
    fixture->dialogs->answers = {true};
    // The single answer confirms the restart question.
    window().restart_host();
    fixture->wait_for_detection();
    QCOMPARE(fixture->dialogs->shown[0].title, QStringLiteral("ALSA Host再起動"));
    QVERIFY(fixture->dialogs->shown[0].text.contains(QStringLiteral("再起動対象:\ncorvane_sync_host2.service\n")));
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    QCOMPARE(systemctl->calls().filter(QStringLiteral("restart")),
             QStringList{QStringLiteral("restart corvane_sync_host2.service")});
    QCOMPARE(fixture->dialogs->shown.last().text, QStringLiteral("再起動しました。"));
    QCOMPARE(window().toast_label()->text(), QStringLiteral("ALSA Host再起動完了"));

    // Busy: the question still comes first, the refusal after the answer yes.
    window().set_busy(true);
    fixture->dialogs->answers = {true};
    window().restart_host();
    fixture->wait_for_detection();
    // The question is the second-to-last dialog and the refusal the last, so the answer yes is
    // what led to the refusal.
    QCOMPARE(fixture->dialogs->shown.at(fixture->dialogs->shown.size() - 2).kind, QStringLiteral("question"));
    QCOMPARE(fixture->dialogs->shown.last().title, QStringLiteral("Busy"));
    // Still only the first restart call, so the refused request reached no unit.
    QCOMPARE(systemctl->calls().filter(QStringLiteral("restart")).size(), 1);
}

void ApplyWindowTest::reports_a_failed_restart_data()
{
    QTest::addColumn<QByteArray>("pkexec_mode");
    QTest::addColumn<QString>("expected_text");
    QTest::newRow("the unit failed") << QByteArray("run") << "失敗しました。\n\n(no output)";
    QTest::newRow("dismissed authentication")
        << QByteArray("dismiss") << "管理者認証がキャンセルされました。\n\n失敗しました。\n\n(no output)";
    QTest::newRow("not authorised")
        << QByteArray("deny")
        << "管理者として実行する権限が認められませんでした（認証の失敗、または認証エージェントがありません）。\n\n"
           "失敗しました。\n\nError executing command as another user: Not authorized\n\n"
           "This incident has been reported.";
}

void ApplyWindowTest::reports_a_failed_restart()
{
    QFETCH(QByteArray, pkexec_mode);
    QFETCH(QString, expected_text);
    start_with_target("A=1\n");
    // The fake's restart exits 1, so in run mode pkexec runs it and the unit fails.
    systemctl->set_restart_exit(QStringLiteral("corvane_sync_host2.service"), 1);
    qputenv("FAKE_PKEXEC_MODE", pkexec_mode);
    fixture->dialogs->answers = {true};
    window().restart_host();
    fixture->wait_for_detection();
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    QCOMPARE(fixture->dialogs->shown.last().kind, QStringLiteral("error"));
    QCOMPARE(fixture->dialogs->shown.last().text, expected_text);
    QCOMPARE(window().toast_label()->text(), QStringLiteral("ALSA Host再起動失敗"));
    // pkexec that ran nothing: the unit was not asked to restart.
    QCOMPARE(systemctl->calls().filter(QStringLiteral("restart")).isEmpty(), pkexec_mode != "run");
}

QTEST_MAIN(ApplyWindowTest)
#include "tst_apply_window.moc"
