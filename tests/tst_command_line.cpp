/*
 * Checks the editor's command line in two ways. Some cases run the executable named by
 * CORVANE_EDITOR_EXE as a child with no display variables, then match its exit code and a piece of
 * its combined output. The others build the window through WindowFixture with a start file and
 * read the state the window is in after it is shown.
 */
#include "support/window_fixture.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

// The command line: --help and --version as every Qt program has them, and a FILE to open.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void prints_and_ends_without_a_window_data();
    void prints_and_ends_without_a_window();
    void opens_the_named_file_as_chosen_by_hand();
    void a_missing_file_gives_the_not_found_dialog();
};

void CommandLineTest::prints_and_ends_without_a_window_data()
{
    // Each row gives the arguments, the expected exit code and a piece of text that must appear
    // somewhere in standard output and standard error taken together. Two FILE arguments count as
    // a usage error with status 1.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("printed");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << "corvane-alsa-editor 1.0\n";
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << "[options] [FILE]";
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << "--version";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 1 << "Unknown option";
    QTest::newRow("two files") << QStringList{QStringLiteral("a.inf"), QStringLiteral("b.inf")} << 1
                               << "at most one FILE";
}

void CommandLineTest::prints_and_ends_without_a_window()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, printed);
    QProcess editor;
    // No display at all: these answers must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed too, so the child cannot get a platform plugin from the test's
    // own setting and has no display to fall back on.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    editor.setProcessEnvironment(environment);
    editor.start(qEnvironmentVariable("CORVANE_EDITOR_EXE"), arguments);
    QVERIFY(editor.waitForFinished(20000));
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), status);
    // Standard output comes first in the joined text, but the check only needs the piece to appear
    // anywhere in it. The whole text is printed when the check fails.
    const QString output = QString::fromUtf8(editor.readAllStandardOutput() + editor.readAllStandardError());
    QVERIFY2(output.contains(printed), qPrintable(output));
}

void CommandLineTest::opens_the_named_file_as_chosen_by_hand()
{
    TestEnvironment env;
    const QString file = env.write_file(QStringLiteral("mine/syncalsa_setting.inf"), "A=1\n");
    WindowFixture fixture(env, {.start_file = file});
    const auto &window = fixture.window;
    const auto &dialogs = fixture.dialogs;
    window->show();
    // QTRY_COMPARE retries until the start file has been taken up, which need not have happened by
    // the time show returns.
    QTRY_COMPARE(window->current_path(), std::optional<QString>(file));
    QCOMPARE(window->path_source(), QStringLiteral("manual"));
    QCOMPARE(window->get_editor_text(), QStringLiteral("A=1\n"));
    QCOMPARE(window->path_var(), file);
    QVERIFY(!window->detecting()); // no detection took its place

    // Chosen by hand: the apply asks its extra question first.
    dialogs->answers = {false};
    window->apply_to_path();
    // The fake declines the first question it is asked. The last shown dialog must carry the title
    // of the manual-choice question.
    QCOMPARE(dialogs->shown.last().title, QStringLiteral("手動選択した設定ファイル"));
}

void CommandLineTest::a_missing_file_gives_the_not_found_dialog()
{
    TestEnvironment env;
    const QString file = env.path(QStringLiteral("nowhere/syncalsa_setting.inf"));
    WindowFixture fixture(env, {.start_file = file});
    const auto &window = fixture.window;
    QVERIFY(fixture.dialogs->shown.isEmpty()); // not before the window shows
    window->show();
    // Exactly one error dialog is expected, and its text puts the path on a second line after the
    // message.
    QTRY_COMPARE(fixture.dialogs->texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("ファイルが見つかりません。\n") + file});
    QCOMPARE(window->toast_label()->text(), QStringLiteral("ファイルが見つかりません"));
}

QTEST_MAIN(CommandLineTest)
#include "tst_command_line.moc"
