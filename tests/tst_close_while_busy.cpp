/*
 * Starts the program named by CLOSE_WHILE_BUSY_EXE five times with FAKE_PKEXEC_MODE set to hang.
 * Each run must end normally, with status zero, in under ten seconds.
 */
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

// Closing the window while the administrator's dialog is still open ends the program at once.
class CloseWhileBusyTest : public QObject
{
    Q_OBJECT

private slots:
    void ends_at_once_with_status_zero();
};

void CloseWhileBusyTest::ends_at_once_with_status_zero()
{
    for (int run = 0; run < 5; ++run) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FAKE_PKEXEC_MODE"), QStringLiteral("hang"));
        environment.insert(QStringLiteral("FAKE_PKEXEC_HANG_SECONDS"),
                           QStringLiteral("20")); // no orphan outlives the run
        QProcess driver;
        driver.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        driver.start(qEnvironmentVariable("CLOSE_WHILE_BUSY_EXE"), {});
        // The twenty-second wait only keeps a stuck run from stalling the suite. The ten-second
        // check below is what tells a prompt exit apart.
        QVERIFY(driver.waitForFinished(20000));
        QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(driver.exitCode(), 0);
        QVERIFY2(clock.elapsed() < 10000, "the program waited for its worker");
    }
}

QTEST_GUILESS_MAIN(CloseWhileBusyTest)
#include "tst_close_while_busy.moc"
