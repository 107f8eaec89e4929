/*
 * Exercises run_command, which runs an argument list with a timeout in seconds and returns a
 * CommandResult holding an exit code and one output text. The cases pin down how that text is
 * built: stream order, line endings and undecodable bytes. They also cover how start failures,
 * signals and timeouts map to exit codes. Further cases cover full pipes, inherited standard
 * input, concurrent calls from two threads and descriptor inheritance, using helpers that build
 * shell commands, wait on marker files and read this process's descriptors from /proc.
 */
#include "core/host/command_runner.h"

#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// The script travels as one argument to bash -c, so quoting, redirection and $$ work inside it,
// unlike in the plain argument lists that run_command receives.
QStringList bash(const QString &script) { return {QStringLiteral("bash"), QStringLiteral("-c"), script}; }

// Waits for a file that a child creates; gives up after ten seconds.
bool wait_for_file(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > 10'000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Where each open descriptor of this process points, such as "pipe:[1234]".
QSet<QString> own_descriptor_targets()
{
    QSet<QString> targets;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System);
    for (const QString &fd : fds) {
        char target[256];
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd);
        // readlink adds no terminating zero, so only size bytes are used. A failed read returns -1
        // and is dropped; a target of 256 bytes or more is cut off.
        const ssize_t size = ::readlink(link.constData(), target, sizeof target);
        if (size > 0)
            targets.insert(QString::fromUtf8(target, size));
    }
    return targets;
}

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class CommandRunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void reports_programs_that_cannot_start_data();
    void reports_programs_that_cannot_start();
    void collects_output_and_exit_code_data();
    void collects_output_and_exit_code();
    void stops_at_the_time_out_data();
    void stops_at_the_time_out();
    void reads_both_streams_beyond_pipe_capacity();
    void inherits_standard_input();
    void concurrent_calls_each_get_their_own_result();
    void children_inherit_no_pipe_ends();
};

void CommandRunnerTest::reports_programs_that_cannot_start_data()
{
    // Each row names something that cannot be run. The result must be exit code 1 with a
    // StartError line carrying the errno number and text and the quoted name: 2 for a missing
    // program and 13 for a folder.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unknown name on PATH")
        << QStringLiteral("corvane-no-such-program")
        << QStringLiteral("StartError: [Errno 2] No such file or directory: 'corvane-no-such-program'\n");
    QTest::newRow("missing path")
        << QStringLiteral("/nonexistent/corvane/tool")
        << QStringLiteral("StartError: [Errno 2] No such file or directory: '/nonexistent/corvane/tool'\n");
    QTest::newRow("folder") << QStringLiteral("/") << QStringLiteral("StartError: [Errno 13] Permission denied: '/'\n");
}

void CommandRunnerTest::reports_programs_that_cannot_start()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    const CommandResult result = run_command({program, QStringLiteral("--version")}, 5);
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(result.output, expected);
}

void CommandRunnerTest::collects_output_and_exit_code_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("output");
    // Standard error is written a tenth of a second before standard output, yet the joined text
    // still starts with standard output.
    QTest::newRow("standard output before standard error, whatever came first")
        << bash(QStringLiteral("printf 'err\\n' >&2; sleep 0.1; printf 'out\\n'")) << 0 << QStringLiteral("out\nerr\n");
    QTest::newRow("exit status kept") << bash(QStringLiteral("printf partial; exit 3")) << 3
                                      << QStringLiteral("partial");
    QTest::newRow("status 255") << bash(QStringLiteral("exit 255")) << 255 << QString();
    // A child ended by a signal reports the signal number negated, and what it printed before
    // dying is kept.
    QTest::newRow("signal 15 gives -15") << bash(QStringLiteral("printf before; kill -TERM $$")) << -15
                                         << QStringLiteral("before");
    QTest::newRow("signal 9 gives -9") << bash(QStringLiteral("kill -KILL $$")) << -9 << QString();
    // Both CR LF and a lone CR become LF, so a\r\nb\rc\r\n gives the three lines a, b and c.
    QTest::newRow("line endings translated after a normal end")
        << bash(QStringLiteral("printf 'a\\r\\nb\\rc\\r\\n'")) << 0 << QStringLiteral("a\nb\nc\n");
    // Translated separately, standard output a\r becomes a\n and standard error \nb stays as it
    // is, giving a\n\nb. Translating the joined text a\r\nb would give a\nb instead.
    QTest::newRow("each stream translated on its own")
        << bash(QStringLiteral("printf 'a\\r'; printf '\\nb' >&2")) << 0 << QStringLiteral("a\n\nb");
    // Each byte that is not valid UTF-8, and the cut-off sequence at the end, becomes U+FFFD. The
    // valid multibyte text between them passes through unchanged.
    QTest::newRow("bytes that are not UTF-8")
        << bash(QStringLiteral("printf 'a\\377b \\350\\250\\255\\345\\256\\232 \\343\\201'")) << 0
        << QStringLiteral("a\uFFFDb 設定 \uFFFD");
    // No shell stands in between, so the blank, $HOME, * and the quotes arrive literally. printf
    // repeats its %s| format once for each of the four arguments.
    QTest::newRow("arguments reach the program unexpanded")
        << QStringList{QStringLiteral("printf"), QStringLiteral("%s|"), QStringLiteral("a b"),
                       QStringLiteral("$HOME"),  QStringLiteral("*"),   QStringLiteral("'x'")}
        << 0 << QStringLiteral("a b|$HOME|*|'x'|");
}

void CommandRunnerTest::collects_output_and_exit_code()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QString, output);
    const CommandResult result = run_command(args, 10);
    QCOMPARE(result.output, output);
    QCOMPARE(result.exit_code, exit_code);
}

void CommandRunnerTest::stops_at_the_time_out_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("output");
    // After a timeout, the text captured so far is followed by a line break and the [timeout]
    // marker.
    QTest::newRow("silent") << QStringLiteral("exec sleep 30") << QStringLiteral("\n[timeout]\n");
    // Carriage returns survive because no translation happens after a timeout. Traced: a\r\nb\r
    // from standard output, then e\r\n from standard error, then \n[timeout]\n.
    QTest::newRow("partial output keeps its carriage returns")
        << QStringLiteral("printf 'a\\r\\nb\\r'; printf 'e\\r\\n' >&2; exec sleep 30")
        << QStringLiteral("a\r\nb\re\r\n\n[timeout]\n");
    // Both streams are closed long before the end, so reaching the end of output must not be taken
    // to mean the program has finished.
    QTest::newRow("output closed but still running")
        << QStringLiteral("printf done; exec >&- 2>&-; exec sleep 30") << QStringLiteral("done\n[timeout]\n");
}

void CommandRunnerTest::stops_at_the_time_out()
{
    QFETCH(QString, script);
    QFETCH(QString, output);
    QElapsedTimer timer;
    timer.start();
    // A one-second timeout against a thirty-second sleep. exec makes the sleep replace bash, so
    // the sleep itself is the process that must be killed, and the result is exit code 124.
    const CommandResult result = run_command(bash(script), 1);
    QCOMPARE(result.exit_code, 124);
    QCOMPARE(result.output, output);
    // The sleeping program was killed, not waited for.
    QVERIFY2(timer.elapsed() < 20'000, "run_command waited for the program instead of killing it");
}

void CommandRunnerTest::reads_both_streams_beyond_pipe_capacity()
{
    // Either stream alone fills its pipe: reading one to its end first would never finish.
    const CommandResult result = run_command(
        bash(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o")), 20);
    QCOMPARE(result.exit_code, 0);
    // The error bytes are written first, yet the expected text is all 300000 o characters followed
    // by all 300000 e characters.
    QCOMPARE(result.output, QString(300000, QLatin1Char('o')) + QString(300000, QLatin1Char('e')));
}

void CommandRunnerTest::inherits_standard_input()
{
    TestEnvironment env;
    const QString input = env.write_file(QStringLiteral("input.txt"), "from the caller\n");
    // Standard input is swapped for the whole process. The original is saved with dup, descriptor
    // 0 is pointed at the file, and it is restored after the run so later tests do not read the
    // file; cat's output then shows the child read the caller's standard input.
    const int saved_stdin = ::dup(STDIN_FILENO);
    const int input_fd = ::open(QFile::encodeName(input).constData(), O_RDONLY);
    QVERIFY(saved_stdin >= 0 && input_fd >= 0);
    ::dup2(input_fd, STDIN_FILENO);
    ::close(input_fd);
    const CommandResult result = run_command({QStringLiteral("cat")}, 10);
    ::dup2(saved_stdin, STDIN_FILENO);
    ::close(saved_stdin);
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.output, QStringLiteral("from the caller\n"));
}

void CommandRunnerTest::concurrent_calls_each_get_their_own_result()
{
    // The second child starts while the first call runs and ends only after the first call
    // has returned: each call must wait for its own child alone.
    QTemporaryDir dir;
    // Marker files order the two children. The first child waits for second_running, which only
    // the second child creates. The second child waits for first_returned, which is created only
    // after the first call has come back.
    const QString first_running = dir.filePath(QStringLiteral("first_running"));
    const QString second_running = dir.filePath(QStringLiteral("second_running"));
    const QString first_returned = dir.filePath(QStringLiteral("first_returned"));
    CommandResult first, second;
    std::thread first_thread([&] {
        first = run_command(bash(QStringLiteral("touch '%1'; until [ -e '%2' ]; do sleep 0.02; done; echo first")
                                     .arg(first_running, second_running)),
                            8);
    });
    // The thread is joined before QFAIL returns, because a std::thread destroyed while still
    // joinable calls std::terminate.
    if (!wait_for_file(first_running)) {
        first_thread.join();
        QFAIL("the first command did not start");
    }
    std::thread second_thread([&] {
        second = run_command(bash(QStringLiteral("touch '%1'; until [ -e '%2' ]; do sleep 0.02; done; echo second")
                                      .arg(second_running, first_returned)),
                             20);
    });
    // A first call that waited for the second child as well as its own could only return once that
    // child ended. That child waits for first_returned, so such a call would run into its 8-second
    // timeout instead of printing first.
    first_thread.join();
    // The result is checked only after joining, so the second thread is always joined before a
    // failing QVERIFY returns.
    const bool released = touch(first_returned);
    second_thread.join();
    QVERIFY(released);
    QCOMPARE(first.output, QStringLiteral("first\n"));
    QCOMPARE(first.exit_code, 0);
    QCOMPARE(second.output, QStringLiteral("second\n"));
    QCOMPARE(second.exit_code, 0);
}

void CommandRunnerTest::children_inherit_no_pipe_ends()
{
    // Each child lists the pipes it holds beyond its standard streams. Pipes that this test
    // process already had may be inherited from whoever started it; any other is a pipe end
    // of this or a concurrent call, which would keep that call's output open.
    const QString list_pipes =
        QStringLiteral("cd /proc/$$/fd && for n in *; do if ((n > 2)); then readlink \"$n\"; fi; done");
    const QSet<QString> inherited = own_descriptor_targets();
    // Each thread gets its own list, so the two threads never append to the same one.
    QStringList leaked[2];
    auto run_many = [&](QStringList &leaks) {
        // Eight runs per thread, with the other thread running at the same time, give many chances
        // for a child to start while another call's pipes are open.
        for (int i = 0; i < 8; ++i) {
            const CommandResult result = run_command(bash(list_pipes), 10);
            // $$ in the script is the child bash itself, so each output line is the target of one
            // of its descriptors above 2.
            for (const QString &target : result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (target.startsWith(QStringLiteral("pipe:")) && !inherited.contains(target))
                    leaks.append(target);
            }
        }
    };
    std::thread other([&] { run_many(leaked[1]); });
    run_many(leaked[0]);
    other.join();
    QCOMPARE(leaked[0], QStringList());
    QCOMPARE(leaked[1], QStringList());
}

QTEST_GUILESS_MAIN(CommandRunnerTest)
#include "tst_command_runner.moc"
