/*
 * Checks how a restart is reported once the fake systemctl has been told what the unit looks like
 * afterwards. That is its show output with ActiveState, SubState, Result and NRestarts, and
 * optionally a journal. The window follows the unit after the restart job until the unit settles,
 * then shows a toast and either an info dialog or an error dialog quoting state, result and log
 * lines. Both the restart action and apply-and-restart report this way, and a failed start leaves
 * the written file in place.
 */
#include "support/host_window_test_case.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

// systemctl restart returns once the job is queued: the unit is followed until it runs and
// stays up, or has failed, and only then is the restart reported.
class RestartFollowTest : public HostWindowTestCase
{
    Q_OBJECT

private slots:
    void restart_reports_how_the_unit_ended_data();
    void restart_reports_how_the_unit_ended();
    void apply_with_restart_reports_a_host_that_did_not_start();

private:
    QString unit_file(const QString &name) const
    {
        // The files the fake systemctl reads for a unit live in a folder named after that unit,
        // inside the fake systemctl's folder.
        return QDir(systemctl->folder()).filePath(QStringLiteral("corvane_sync_host2.service/") + name);
    }
    void after_restart(const QByteArray &show, const QByteArray &journal)
    {
        // write_file takes a path relative to the temporary home, so the absolute unit file path
        // is made relative first.
        env->write_file(QDir(env->home()).relativeFilePath(unit_file(QStringLiteral("show_after_restart"))), show);
        // A null journal, as given by QByteArray(), leaves no journal file at all. The start-limit
        // row relies on this to get the sentence saying the log could not be read.
        if (!journal.isNull())
            env->write_file(QDir(env->home()).relativeFilePath(unit_file(QStringLiteral("journal"))), journal);
    }
};

void RestartFollowTest::restart_reports_how_the_unit_ended_data()
{
    QTest::addColumn<QByteArray>("show");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QStringList>("said");
    const QByteArray log =
        "Dec 16 10:00:01 host syncalsa_host2[42]: bad value BufferSize=abc\n"
        "Dec 16 10:00:01 host systemd[1]: corvane_sync_host2.service: Failed with result 'exit-code'.\n";
    QTest::newRow("stays up") << QByteArray(
        "LoadState=loaded\nActiveState=active\nSubState=running\nResult=success\nNRestarts=0\n")
                              << QByteArray() << "ALSA Host再起動完了"
                              << QStringList{QStringLiteral("再起動しました。")};
    QTest::newRow("fails at once")
        << QByteArray("LoadState=loaded\nActiveState=failed\nSubState=failed\nResult=exit-code\nNRestarts=0\n") << log
        << "ALSA Hostが起動しませんでした"
        << QStringList{QStringLiteral("ALSA Hostが起動しませんでした。"), QStringLiteral("状態: failed (failed)"),
                       QStringLiteral("結果: exit-code"), QStringLiteral("bad value BufferSize=abc")};
    // A unit still activating in auto-restart with NRestarts=3 counts as not started, even though
    // it has not reached failed.
    QTest::newRow("restarts again and again")
        << QByteArray(
               "LoadState=loaded\nActiveState=activating\nSubState=auto-restart\nResult=exit-code\nNRestarts=3\n")
        << log << "ALSA Hostが起動しませんでした"
        << QStringList{QStringLiteral("状態: activating (auto-restart)"), QStringLiteral("bad value BufferSize=abc")};
    // With start-limit-hit, the report also names the reset-failed command. Since no journal is
    // written, it also says the log could not be read.
    QTest::newRow("systemd stopped trying")
        << QByteArray("LoadState=loaded\nActiveState=failed\nSubState=failed\nResult=start-limit-hit\nNRestarts=0\n")
        << QByteArray() << "ALSA Hostが起動しませんでした"
        << QStringList{QStringLiteral("結果: start-limit-hit"),
                       QStringLiteral("systemctl reset-failed corvane_sync_host2.service"),
                       QStringLiteral("ログを読めませんでした")};
}

void RestartFollowTest::restart_reports_how_the_unit_ended()
{
    QFETCH(QByteArray, show);
    QFETCH(QByteArray, journal);
    QFETCH(QString, toast);
    QFETCH(QStringList, said);
    after_restart(show, journal);
    start_with("A=1\n");
    fixture->dialogs->answers = {true};
    window().restart_host();
    fixture->wait_for_detection();
    // wait_for_detection covers only finding the unit. The task that follows the unit after the
    // restart is waited for separately, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 20000);
    QCOMPARE(window().toast_label()->text(), toast);
    const QString last = fixture->dialogs->shown.last().text;
    for (const QString &part : said)
        QVERIFY2(last.contains(part), qPrintable(last));
    // Only the row that stays up expects a single sentence, so the dialog kind is info for that
    // row and error for every failure row.
    QCOMPARE(fixture->dialogs->shown.last().kind, said.size() == 1 ? QStringLiteral("info") : QStringLiteral("error"));
}

void RestartFollowTest::apply_with_restart_reports_a_host_that_did_not_start()
{
    after_restart("LoadState=loaded\nActiveState=failed\nSubState=failed\nResult=exit-code\n",
                  "Dec 16 10:00:01 host syncalsa_host2[42]: cannot open device\n");
    start_with("A=1\n");
    window().text()->moveCursor(QTextCursor::End);
    window().text()->insertPlainText(QStringLiteral("B=2\n"));
    QTRY_VERIFY(window().modified());
    fixture->dialogs->answers = {true};
    window().apply_and_restart();
    fixture->wait_for_detection();
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 20000);
    // The edit was written to the settings file even though the host did not start, and the status
    // still reports the settings as applied.
    QCOMPARE(read_bytes(target), QByteArray("A=1\nB=2\n")); // the file was written all the same
    QCOMPARE(window().status_var(), QStringLiteral("設定反映済み"));
    QCOMPARE(window().toast_label()->text(), QStringLiteral("ALSA Hostが起動しませんでした"));
    QCOMPARE(fixture->dialogs->shown.last().kind, QStringLiteral("error"));
    QVERIFY(fixture->dialogs->shown.last().text.contains(QStringLiteral("cannot open device")));
    QCOMPARE(fixture->dialogs->texts(QStringLiteral("info")), QStringList()); // no "完了しました。"
}

QTEST_MAIN(RestartFollowTest)
#include "tst_restart_follow.moc"
