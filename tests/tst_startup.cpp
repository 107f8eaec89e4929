/*
 * Starts the editor executable named by CORVANE_EDITOR_EXE with a prepared environment and checks
 * how start-up failures end. Each row must end in a normal exit with a non-zero code and exactly
 * one non-empty line on standard error containing the row's text. One row makes HOME a regular
 * file; the other leaves Qt with no platform and no display.
 */
#include "support/test_env.h"

#include <QProcess>
#include <QTest>

// Start-up failures end the program with one line on standard error and no dialog.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void fails_cleanly_data();
    void fails_cleanly();
};

void StartupTest::fails_cleanly_data()
{
    QTest::addColumn<bool>("home_is_a_file");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("expected_text");
    // HOME is a plain file, so any folder created beneath it fails with the system's "Not a
    // directory" error.
    QTest::newRow("working folders cannot be created") << true << "offscreen"
                                                       << "Not a directory";
    // An empty platform removes QT_QPA_PLATFORM, so Qt has no display to open.
    QTest::newRow("no display") << false << ""
                                << "no display";
}

void StartupTest::fails_cleanly()
{
    QFETCH(bool, home_is_a_file);
    QFETCH(QString, platform);
    QFETCH(QString, expected_text);
    TestEnvironment env;
    // In the first row the path of the written file becomes HOME.
    const QString home = home_is_a_file ? env.write_file(QStringLiteral("home-file"), "x") : env.home();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), env.home()); // keeps Qt from warning about it
    // Both display variables are removed in every row, so the editor never reaches the screen of
    // the machine running the test.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (platform.isEmpty())
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.start(qEnvironmentVariable("CORVANE_EDITOR_EXE"), {});
    QVERIFY(editor.waitForFinished(20000));
    // NormalExit rules out a crash; the non-zero code is what marks the failure.
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QVERIFY(editor.exitCode() != 0);
    const QStringList lines =
        QString::fromUtf8(editor.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // On failure the actual stderr line is printed.
    QVERIFY2(lines.first().contains(expected_text), qPrintable(lines.first()));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
