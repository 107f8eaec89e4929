#include "core/apply/shell_script.h"

#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString SRC = QStringLiteral("/home/u/CorvaneALSAHostSettingEditor/output/syncalsa_setting.inf");
const QString DST = QStringLiteral("/etc/vindle/corvane/syncalsa_setting.inf");
const QString UNIT = QStringLiteral("corvane_sync_host2.service");

// Pieces that a shell would act on if they ever reached it unquoted.
const QStringList HOSTILE_PIECES = {
    QStringLiteral(" "),
    QStringLiteral("'"),
    QStringLiteral("\""),
    QStringLiteral("$(touch pwned)"),
    QStringLiteral("`touch pwned`"),
    QStringLiteral(";touch pwned;"),
    QStringLiteral("&"),
    QStringLiteral("|"),
    QStringLiteral("*"),
    QStringLiteral("?"),
    QStringLiteral("\n"),
    QStringLiteral("\t"),
    QStringLiteral("-"),
    QStringLiteral("~"),
    QStringLiteral("[ab]"),
    QStringLiteral("{a,b}"),
    QStringLiteral("$HOME"),
    QStringLiteral("${IFS}"),
    QStringLiteral("\\"),
    QStringLiteral("!"),
    QStringLiteral("#"),
    QStringLiteral("<"),
    QStringLiteral(">"),
    QStringLiteral("設定"),
    QStringLiteral("é"),
    QStringLiteral("%"),
    QStringLiteral("="),
    QStringLiteral(".."),
    QStringLiteral("$'\\n'"),
    QStringLiteral("\\'"),
    QStringLiteral("&&touch pwned"),
    QStringLiteral("a"),
    QStringLiteral("x.inf"),
    QStringLiteral("\r"),
    QStringLiteral("\u00a0"),
};
const QStringList HOSTILE_STARTS = {
    QString(),           QString(),           QStringLiteral("-"),  QStringLiteral("--"), QStringLiteral("-rf "),
    QStringLiteral("~"), QStringLiteral(" "), QStringLiteral("-t"),
};

QString pick(QRandomGenerator &random, const QStringList &choices)
{
    return choices.at(int(random.bounded(quint32(choices.size()))));
}

QString hostile_name(QRandomGenerator &random)
{
    for (;;) {
        QString name = pick(random, HOSTILE_STARTS);
        const int pieces = 1 + int(random.bounded(5u));
        for (int i = 0; i < pieces; ++i)
            name += pick(random, HOSTILE_PIECES);
        if (name != QStringLiteral(".") && name != QStringLiteral(".."))
            return name;
    }
}

QByteArray random_bytes(QRandomGenerator &random, const QByteArray &marker)
{
    QByteArray bytes(int(random.bounded(64u)), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256u));
    return bytes + marker;
}

// Every entry below folder, as paths relative to it.
QSet<QString> entries_below(const QString &folder)
{
    QSet<QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(QDir(folder).relativeFilePath(it.next()));
    return entries;
}

struct BashRun
{
    int exit_code;
    QByteArray output;
};

BashRun run_program(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        qFatal("%s did not finish", qPrintable(program));
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, process.readAll()};
}

BashRun run_privileged_script(const QString &script, const QString &folder)
{
    return run_program(QStringLiteral("pkexec"), {QStringLiteral("bash"), QStringLiteral("-c"), script}, folder);
}

} // namespace

class ShellScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void quotes_words_data();
    void quotes_words();
    void quoted_words_read_back_in_bash();
    void builds_exact_script_data();
    void builds_exact_script();
    void refuses_restart_without_unit_data();
    void refuses_restart_without_unit();
    void script_copies_hostile_names_data();
    void script_copies_hostile_names();
    void script_stops_unless_target_is_a_file_data();
    void script_stops_unless_target_is_a_file();
};

void ShellScriptTest::quotes_words_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QStringLiteral("''");
    QTest::newRow("every safe character") << QStringLiteral("AZaz09@%+=:,./-_") << QStringLiteral("AZaz09@%+=:,./-_");
    QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("'a b'");
    QTest::newRow("non-ascii") << QStringLiteral("設定.inf") << QStringLiteral("'設定.inf'");
    QTest::newRow("single quote") << QStringLiteral("it's") << QStringLiteral("'it'\"'\"'s'");
    QTest::newRow("only a quote") << QStringLiteral("'") << QStringLiteral("''\"'\"''");
    QTest::newRow("dollar") << QStringLiteral("$HOME") << QStringLiteral("'$HOME'");
    QTest::newRow("tilde") << QStringLiteral("~/x") << QStringLiteral("'~/x'");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("'a\nb'");
}

void ShellScriptTest::quotes_words()
{
    QFETCH(QString, word);
    QFETCH(QString, expected);
    QCOMPARE(shell_quote(word), expected);
    QCOMPARE(quote_path(word), expected);
}

void ShellScriptTest::quoted_words_read_back_in_bash()
{
    QRandomGenerator random(20240611);
    QStringList words{QString(), QStringLiteral("-n"), QStringLiteral("--"), QStringLiteral("'")};
    for (int i = 0; i < 300; ++i)
        words << hostile_name(random);
    QStringList lines;
    for (const QString &word : std::as_const(words))
        lines << QStringLiteral("printf '%s\\0' ") + shell_quote(word);
    const BashRun run = run_program(QStringLiteral("bash"), {QStringLiteral("-c"), lines.join('\n')});
    QCOMPARE(run.exit_code, 0);
    QByteArrayList printed = run.output.split('\0');
    QCOMPARE(printed.takeLast(), QByteArray());
    QCOMPARE(printed.size(), words.size());
    for (int i = 0; i < words.size(); ++i)
        QCOMPARE(QString::fromUtf8(printed.at(i)), words.at(i));
}

void ShellScriptTest::builds_exact_script_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("dst");
    QTest::addColumn<std::optional<QString>>("unit");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("expected");
    const std::optional<QString> none;
    const QString plain = QStringLiteral("set -e\ntest -f %1\ncp %1 %2\ncp %3 %1").arg(DST, DST + ".bak", SRC);
    QTest::newRow("bare paths") << SRC << DST << none << false << plain;
    QTest::newRow("unit ignored without restart") << SRC << DST << std::optional(UNIT) << false << plain;
    QTest::newRow("restart") << SRC << DST << std::optional(UNIT) << true
                             << plain + QStringLiteral("\nsystemctl restart corvane_sync_host2.service");
    QTest::newRow("unit needing quotes") << SRC << DST << std::optional(QStringLiteral("a b")) << true
                                         << plain + QStringLiteral("\nsystemctl restart 'a b'");
    QTest::newRow("blank in target")
        << SRC << QStringLiteral("/srv/my host/s.inf") << none << false
        << QStringLiteral("set -e\ntest -f '/srv/my host/s.inf'\ncp '/srv/my host/s.inf' '/srv/my host/s.inf.bak'\n"
                          "cp %1 '/srv/my host/s.inf'")
               .arg(SRC);
    QTest::newRow("non-ascii source")
        << QStringLiteral("/home/ユーザー/s.inf") << QStringLiteral("s.inf") << none << false
        << QStringLiteral("set -e\ntest -f s.inf\ncp s.inf s.inf.bak\ncp '/home/ユーザー/s.inf' s.inf");
    QTest::newRow("single quote in target")
        << SRC << QStringLiteral("/srv/it's.inf") << none << false
        << QStringLiteral("set -e\ntest -f '/srv/it'\"'\"'s.inf'\ncp '/srv/it'\"'\"'s.inf' '/srv/it'\"'\"'s.inf.bak'\n"
                          "cp %1 '/srv/it'\"'\"'s.inf'")
               .arg(SRC);
    QTest::newRow("empty paths") << QString() << QString() << none << false
                                 << QStringLiteral("set -e\ntest -f ''\ncp '' .bak\ncp '' ''");
    // A leading "-" would make cp read the path as options; "./" names the same relative path.
    QTest::newRow("relative target starting with a hyphen")
        << SRC << QStringLiteral("-rf/x.inf") << none << false
        << QStringLiteral("set -e\ntest -f ./-rf/x.inf\ncp ./-rf/x.inf ./-rf/x.inf.bak\ncp %1 ./-rf/x.inf").arg(SRC);
    QTest::newRow("quoted hyphen paths")
        << QStringLiteral("-s rc") << QStringLiteral("-t d") << none << false
        << QStringLiteral("set -e\ntest -f './-t d'\ncp './-t d' './-t d.bak'\ncp './-s rc' './-t d'");
}

void ShellScriptTest::builds_exact_script()
{
    QFETCH(QString, src);
    QFETCH(QString, dst);
    QFETCH(std::optional<QString>, unit);
    QFETCH(bool, restart);
    QFETCH(QString, expected);
    const QString script = shell_script_for_apply(src, dst, unit, restart);
    QCOMPARE(script, expected);
    const BashRun syntax = run_program(QStringLiteral("bash"), {QStringLiteral("-n"), QStringLiteral("-c"), script});
    QVERIFY2(syntax.exit_code == 0, syntax.output.constData());
}

void ShellScriptTest::refuses_restart_without_unit_data()
{
    QTest::addColumn<std::optional<QString>>("unit");
    QTest::newRow("absent") << std::optional<QString>();
    QTest::newRow("empty") << std::optional(QString());
}

void ShellScriptTest::refuses_restart_without_unit()
{
    QFETCH(std::optional<QString>, unit);
    try {
        shell_script_for_apply(SRC, DST, unit, true);
        QFAIL("a restart without a unit must be refused");
    } catch (const ScriptRefused &refusal) {
        QCOMPARE(QString::fromUtf8(refusal.what()), QStringLiteral("Corvane ALSA Host service was not found"));
    }
    QCOMPARE(shell_script_for_apply(SRC, DST, unit, false).count('\n'), 3);
}

void ShellScriptTest::script_copies_hostile_names_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("absolute paths") << false << 7001u;
    QTest::newRow("relative paths") << true << 7002u;
}

// Real bash runs each script through the fake pkexec, in the case's folder as working
// directory, so anything that a name smuggled into the shell would leave its trace there.
void ShellScriptTest::script_copies_hostile_names()
{
    QFETCH(bool, relative);
    QFETCH(quint32, seed);
    TestEnvironment env;
    QVERIFY(QStandardPaths::findExecutable(QStringLiteral("pkexec")).startsWith(QStringLiteral(CORVANE_FAKE_BIN)));
    QRandomGenerator random(seed);
    for (int round = 0; round < 150; ++round) {
        QTemporaryDir case_dir(env.path(QStringLiteral("case-XXXXXX")));
        QVERIFY(case_dir.isValid());
        const QString sub = random.bounded(4u) == 0 ? hostile_name(random) : QString();
        const QString dst_name = (sub.isEmpty() ? QString() : sub + '/') + hostile_name(random);
        QString src_name = hostile_name(random);
        while (src_name == dst_name || src_name == dst_name + ".bak" || src_name == sub)
            src_name = hostile_name(random);
        const QByteArray old_bytes = random_bytes(random, "old");
        const QByteArray new_bytes = random_bytes(random, "new");
        QDir(case_dir.path()).mkpath(sub.isEmpty() ? QStringLiteral(".") : sub);
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(case_dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(dst_name, old_bytes) && write(src_name, new_bytes));
        const QString prefix = relative ? QString() : case_dir.path() + '/';
        const QString script = shell_script_for_apply(prefix + src_name, prefix + dst_name, std::nullopt);
        const BashRun run = run_privileged_script(script, case_dir.path());
        const QByteArray context = "script:\n" + script.toUtf8() + "\noutput:\n" + run.output;
        QVERIFY2(run.exit_code == 0, context.constData());
        QVERIFY2(read_bytes(case_dir.filePath(dst_name)) == new_bytes, context.constData());
        QVERIFY2(read_bytes(case_dir.filePath(dst_name + ".bak")) == old_bytes, context.constData());
        QVERIFY2(read_bytes(case_dir.filePath(src_name)) == new_bytes, context.constData());
        QSet<QString> expected{dst_name, dst_name + ".bak", src_name};
        if (!sub.isEmpty())
            expected.insert(sub);
        QVERIFY2(entries_below(case_dir.path()) == expected, context.constData());
    }
}

void ShellScriptTest::script_stops_unless_target_is_a_file_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("dangling link") << QStringLiteral("dangling link");
}

void ShellScriptTest::script_stops_unless_target_is_a_file()
{
    QFETCH(QString, kind);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("work"));
    const QString src = env.write_file(QStringLiteral("work/new.inf"), "new");
    const QString dst = folder + QStringLiteral("/target.inf");
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(dst));
    if (kind == QStringLiteral("dangling link"))
        QVERIFY(QFile::link(folder + QStringLiteral("/nowhere"), dst));
    const QSet<QString> before = entries_below(folder);
    const BashRun run = run_privileged_script(shell_script_for_apply(src, dst, std::nullopt), folder);
    QCOMPARE_NE(run.exit_code, 0);
    QCOMPARE(entries_below(folder), before);
    QCOMPARE(read_bytes(src), QByteArray("new"));
}

QTEST_GUILESS_MAIN(ShellScriptTest)
#include "tst_shell_script.moc"
