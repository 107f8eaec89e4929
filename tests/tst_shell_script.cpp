/*
 * Tests shell_quote, quote_path and shell_script_for_apply, which turn an ApplyPlan into a bash
 * script that copies a source file over a target, keeps the old content as TARGET.bak and may
 * restart a unit. Exact-text cases pin the script piece by piece and check that bash -n accepts
 * it. The other cases run it for real through the pkexec first on PATH, inside temporary folders:
 * with random hostile names, with links or folders standing at the backup's name, with the target
 * swapped after loading, with a source the caller may not read, and with commands made to fail.
 * Each run checks the target's bytes and inode, the backup, and that no stray entries remain.
 */
#include "core/apply/shell_script.h"

#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These values only fill plans whose script text is compared exactly; DEVICE and INODE appear
// verbatim as 2049:131074 in IDENTITY_CHECK.
const QString SRC = QStringLiteral("/home/u/CorvaneALSAHostSettingEditor/output/syncalsa_setting.inf");
const QString DST = QStringLiteral("/etc/vindle/corvane/syncalsa_setting.inf");
const QString UNIT = QStringLiteral("corvane_sync_host2.service");
const quint64 DEVICE = 2049;
const quint64 INODE = 131074;

// The scripts for SRC and DST, in pieces: the target opened, its identity checked, the work.
const QString OPENING = QStringLiteral(R"sh(set -e
test -f /etc/vindle/corvane/syncalsa_setting.inf
exec 3</etc/vindle/corvane/syncalsa_setting.inf
)sh");
// stat -L follows /dev/fd/3 to the file opened just before, so the device:inode compared belongs
// to the open file, not to whatever the path names later; a mismatch prints the refusal to stderr
// and exits 1 before any temporary is made.
const QString IDENTITY_CHECK = QStringLiteral(
    R"sh(test "$(stat -L -c %d:%i /dev/fd/3)" = 2049:131074 || { echo 'The settings file was replaced after it was loaded; nothing was written.' >&2; exit 1; }
)sh");
// new and bak are created in the target's folder, and the EXIT trap removes them on every exit and
// turns 126 and 127 into 1. When PKEXEC_UID is set and differs from EUID, the source is read
// through setpriv as that user; otherwise plain cat reads it.
const QString COPY = QStringLiteral(R"sh(new= bak=
trap 'status=$?; rm -f -- "$new" "$bak"; case $status in 126|127) exit 1;; esac' EXIT
new=$(mktemp /etc/vindle/corvane/.corvane-apply.XXXXXX)
bak=$(mktemp /etc/vindle/corvane/.corvane-apply.XXXXXX)
if [ "${PKEXEC_UID:-$EUID}" = "$EUID" ]; then
  cat -- /home/u/CorvaneALSAHostSettingEditor/output/syncalsa_setting.inf >"$new"
else
  setpriv --reuid="$PKEXEC_UID" --regid="$(id -g -- "+$PKEXEC_UID")" --init-groups -- cat -- /home/u/CorvaneALSAHostSettingEditor/output/syncalsa_setting.inf >"$new"
fi
cat <&3 >"$bak"
chmod --reference=/dev/fd/3 -- "$bak"
mv -f -T -- "$bak" /etc/vindle/corvane/syncalsa_setting.inf.bak
cat -- "$new" >/dev/fd/3)sh");
// Must equal the message inside IDENTITY_CHECK; target_replaced_after_loading_is_refused compares
// the whole output with it plus a newline.
const QString REFUSAL = QStringLiteral("The settings file was replaced after it was loaded; nothing was written.");

// An unprivileged user that exists on nearly every system.
const uid_t NOBODY = 65534;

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
// Two of the eight starts are empty, so about a quarter of the names get no prefix; the others
// begin with a hyphen, a tilde or a blank, which a program or the shell would read as an option, a
// home-folder expansion or a word break.
const QStringList HOSTILE_STARTS = {
    QString(),           QString(),           QStringLiteral("-"),  QStringLiteral("--"), QStringLiteral("-rf "),
    QStringLiteral("~"), QStringLiteral(" "), QStringLiteral("-t"),
};

QString pick(QRandomGenerator &random, const QStringList &choices)
{
    // bounded(n) yields 0 to n-1, so choices must not be empty.
    return choices.at(int(random.bounded(quint32(choices.size()))));
}

// Every piece is non-empty and none contains "/", so each name is a non-empty single path
// component of one to five pieces after its start.
QString hostile_name(QRandomGenerator &random)
{
    for (;;) {
        QString name = pick(random, HOSTILE_STARTS);
        const int pieces = 1 + int(random.bounded(5u));
        for (int i = 0; i < pieces; ++i)
            name += pick(random, HOSTILE_PIECES);
        // "." and ".." would name the folder itself or its parent, so such a draw is thrown away
        // and drawn again.
        if (name != QStringLiteral(".") && name != QStringLiteral(".."))
            return name;
    }
}

QByteArray random_bytes(QRandomGenerator &random, const QByteArray &marker)
{
    // Zero to 63 random bytes, possibly including NUL and invalid UTF-8; the marker keeps old and
    // new contents different even when both random parts are empty.
    QByteArray bytes(int(random.bounded(64u)), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256u));
    return bytes + marker;
}

// Every entry below folder, as paths relative to it.
QSet<QString> entries_below(const QString &folder)
{
    // Paths are relative to folder, so a sub-folder and a file in it show up as "sub" and
    // "sub/name".
    QSet<QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(QDir(folder).relativeFilePath(it.next()));
    return entries;
}

struct BashRun
{
    // -1 when the process did not exit normally, for example after a crash; otherwise the
    // process's own exit code.
    int exit_code;
    // Standard output and standard error merged, in the order written.
    QByteArray output;
};

BashRun run_program(const QString &program, const QStringList &arguments, const QString &folder = {},
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // A script that hangs longer than 30 s aborts the whole test program rather than leaving the
    // run stuck.
    if (!process.waitForFinished(30000))
        qFatal("%s did not finish", qPrintable(program));
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, process.readAll()};
}

// The first pkexec on the environment's PATH runs bash -c with the script, in folder as working
// directory, so relative paths in a plan resolve inside it.
BashRun run_privileged_script(const QString &script, const QString &folder,
                              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return run_program(QStringLiteral("pkexec"), {QStringLiteral("bash"), QStringLiteral("-c"), script}, folder,
                       environment);
}

struct stat status_of(const QString &path)
{
    struct stat status = {};
    // lstat reports on a link itself, which lets the backup checks see whether a link still stands
    // at a path.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return status;
}

// A plan for src and dst that expects dst to stay the file it is now.
ApplyPlan plan_for_loaded(const QString &src, const QString &dst)
{
    // stat follows links, so the recorded device and inode belong to the file dst leads to, the
    // same file stat -L reports through the script's descriptor.
    struct stat loaded = {};
    if (::stat(QFile::encodeName(dst).constData(), &loaded) != 0)
        qFatal("cannot stat %s", qPrintable(dst));
    return {.source = src,
            .target = dst,
            .unit = std::nullopt,
            .restart = false,
            .expected_device = quint64(loaded.st_dev),
            .expected_inode = quint64(loaded.st_ino)};
}

// expected_device and expected_inode stay unset, and the exact-script rows show such a plan gets
// no identity check.
ApplyPlan plan_without_identity(const QString &src, const QString &dst) { return {.source = src, .target = dst}; }

void set_mode(const QString &path, mode_t mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("cannot change the mode of %s", qPrintable(path));
}

// Why the machine cannot read files as NOBODY, or empty when it can: that needs root, the
// setpriv program and the user in the user database.
QString why_no_unprivileged_reads()
{
    if (::geteuid() != 0)
        return QStringLiteral("reading as another user needs the tests to run as root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    if (!::getpwuid(NOBODY))
        return QStringLiteral("user 65534 is not in the user database");
    return {};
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
    void quotes_every_path_word_data();
    void quotes_every_path_word();
    void refuses_restart_without_unit_data();
    void refuses_restart_without_unit();
    void script_copies_hostile_names_data();
    void script_copies_hostile_names();
    void script_stops_unless_target_is_a_file_data();
    void script_stops_unless_target_is_a_file();
    void backup_replaces_what_stands_at_its_name_data();
    void backup_replaces_what_stands_at_its_name();
    void source_is_read_with_the_callers_rights_data();
    void source_is_read_with_the_callers_rights();
    void target_replaced_after_loading_is_refused_data();
    void target_replaced_after_loading_is_refused();
    void writes_into_the_file_that_was_checked();
    void never_ends_with_the_statuses_of_pkexec_data();
    void never_ends_with_the_statuses_of_pkexec();
};

// Characters from the set in the second row pass through bare; anything else is wrapped in single
// quotes, and an embedded quote closes the quoting, adds a double-quoted ' and reopens it, so it's
// becomes 'it'"'"'s'. An empty word becomes '' so it still counts as one argument.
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
    // None of these words starts with a hyphen, where quote_path differs by prefixing ./ as
    // quotes_every_path_word shows, so both functions must agree here.
    QCOMPARE(shell_quote(word), expected);
    QCOMPARE(quote_path(word), expected);
}

void ShellScriptTest::quoted_words_read_back_in_bash()
{
    // The fixed seed gives the same 300 names on every run, so a failure can be reproduced.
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
    // The output ends with a NUL, so the last element after the split is empty and is dropped
    // before counting.
    QCOMPARE(printed.takeLast(), QByteArray());
    QCOMPARE(printed.size(), words.size());
    for (int i = 0; i < words.size(); ++i)
        QCOMPARE(QString::fromUtf8(printed.at(i)), words.at(i));
}

void ShellScriptTest::builds_exact_script_data()
{
    QTest::addColumn<ApplyPlan>("plan");
    QTest::addColumn<QString>("expected");
    // checked carries both a device and an inode, so its script includes the identity check; each
    // derived plan changes one field.
    const ApplyPlan checked{.source = SRC, .target = DST, .expected_device = DEVICE, .expected_inode = INODE};
    ApplyPlan restarting = checked;
    restarting.unit = UNIT;
    restarting.restart = true;
    ApplyPlan unit_without_restart = checked;
    unit_without_restart.unit = UNIT;
    ApplyPlan device_only = checked;
    device_only.expected_inode.reset();
    QTest::newRow("bare") << checked << OPENING + IDENTITY_CHECK + COPY;
    QTest::newRow("restart") << restarting
                             << OPENING + IDENTITY_CHECK + COPY
                                    + QStringLiteral("\nsystemctl restart corvane_sync_host2.service");
    QTest::newRow("no identity") << plan_without_identity(SRC, DST) << OPENING + COPY;
    // With the device known but no inode, no identity check is emitted at all.
    QTest::newRow("device without inode") << device_only << OPENING + COPY;
    // A unit without restart adds nothing to the script.
    QTest::newRow("unit ignored without restart") << unit_without_restart << OPENING + IDENTITY_CHECK + COPY;
}

void ShellScriptTest::builds_exact_script()
{
    QFETCH(ApplyPlan, plan);
    QFETCH(QString, expected);
    const QString script = shell_script_for_apply(plan);
    QCOMPARE(script, expected);
    // bash -n parses without running, so the exact text is also shown to be valid syntax.
    const BashRun syntax = run_program(QStringLiteral("bash"), {QStringLiteral("-n"), QStringLiteral("-c"), script});
    QVERIFY2(syntax.exit_code == 0, syntax.output.constData());
}

void ShellScriptTest::quotes_every_path_word_data()
{
    QTest::addColumn<ApplyPlan>("plan");
    QTest::addColumn<QStringList>("expected_lines");
    // %1 takes the expected quoted backup path; source_read keeps the two leading blanks of its
    // line inside the if-branch of COPY.
    const QString bak_move = QStringLiteral("mv -f -T -- \"$bak\" %1");
    const QString source_read = QStringLiteral("  cat -- %1 >\"$new\"");
    QTest::newRow("blank in target") << plan_without_identity(SRC, QStringLiteral("/srv/my host/s.inf"))
                                     << QStringList{
                                            QStringLiteral("test -f '/srv/my host/s.inf'"),
                                            QStringLiteral("exec 3<'/srv/my host/s.inf'"),
                                            QStringLiteral("new=$(mktemp '/srv/my host/.corvane-apply.XXXXXX')"),
                                            bak_move.arg(QStringLiteral("'/srv/my host/s.inf.bak'"))};
    // A target with no folder part gets its temporaries in the working folder, with no path before
    // their name.
    QTest::newRow("non-ascii source") << plan_without_identity(QStringLiteral("/home/ユーザー/s.inf"),
                                                               QStringLiteral("s.inf"))
                                      << QStringList{source_read.arg(QStringLiteral("'/home/ユーザー/s.inf'")),
                                                     QStringLiteral("new=$(mktemp .corvane-apply.XXXXXX)"),
                                                     bak_move.arg(QStringLiteral("s.inf.bak"))};
    QTest::newRow("single quote in target") << plan_without_identity(SRC, QStringLiteral("/srv/it's.inf"))
                                            << QStringList{QStringLiteral("test -f '/srv/it'\"'\"'s.inf'"),
                                                           bak_move.arg(QStringLiteral("'/srv/it'\"'\"'s.inf.bak'"))};
    // Empty paths still produce one quoted empty argument each, the backup name becomes .bak, and
    // mktemp works in the working folder.
    QTest::newRow("empty paths") << plan_without_identity(QString(), QString())
                                 << QStringList{QStringLiteral("test -f ''"), QStringLiteral("exec 3<''"),
                                                source_read.arg(QStringLiteral("''")),
                                                QStringLiteral("new=$(mktemp .corvane-apply.XXXXXX)"),
                                                bak_move.arg(QStringLiteral(".bak"))};
    // A leading "-" would make a program read the path as options; "./" names the same relative path.
    QTest::newRow("relative target starting with a hyphen")
        << plan_without_identity(SRC, QStringLiteral("-rf/x.inf"))
        << QStringList{QStringLiteral("test -f ./-rf/x.inf"), QStringLiteral("exec 3<./-rf/x.inf"),
                       QStringLiteral("bak=$(mktemp ./-rf/.corvane-apply.XXXXXX)"),
                       bak_move.arg(QStringLiteral("./-rf/x.inf.bak"))};
    // The ./ prefix is added before quoting, so a hyphen path that needs quotes becomes './-t d'.
    QTest::newRow("quoted hyphen paths") << plan_without_identity(QStringLiteral("-s rc"), QStringLiteral("-t d"))
                                         << QStringList{QStringLiteral("test -f './-t d'"),
                                                        source_read.arg(QStringLiteral("'./-s rc'")),
                                                        bak_move.arg(QStringLiteral("'./-t d.bak'"))};
    // A target directly in / gets temporaries named /.corvane-apply.XXXXXX, with a single slash.
    QTest::newRow("target in the root folder") << plan_without_identity(SRC, QStringLiteral("/s.inf"))
                                               << QStringList{QStringLiteral("new=$(mktemp /.corvane-apply.XXXXXX)")};
    ApplyPlan odd_unit = plan_without_identity(SRC, DST);
    odd_unit.unit = QStringLiteral("a b");
    odd_unit.restart = true;
    QTest::newRow("unit needing quotes") << odd_unit << QStringList{QStringLiteral("systemctl restart 'a b'")};
}

void ShellScriptTest::quotes_every_path_word()
{
    QFETCH(ApplyPlan, plan);
    QFETCH(QStringList, expected_lines);
    const QString script = shell_script_for_apply(plan);
    // Lines are compared whole after splitting on newlines, so each expected line must appear as a
    // complete line of the script.
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : std::as_const(expected_lines))
        QVERIFY2(lines.contains(line), qPrintable(QStringLiteral("missing line %1 in:\n%2").arg(line, script)));
    const BashRun syntax = run_program(QStringLiteral("bash"), {QStringLiteral("-n"), QStringLiteral("-c"), script});
    QVERIFY2(syntax.exit_code == 0, syntax.output.constData());
}

void ShellScriptTest::refuses_restart_without_unit_data()
{
    QTest::addColumn<std::optional<QString>>("unit");
    // An absent unit and an empty one must be refused alike when a restart is asked for.
    QTest::newRow("absent") << std::optional<QString>();
    QTest::newRow("empty") << std::optional(QString());
}

void ShellScriptTest::refuses_restart_without_unit()
{
    QFETCH(std::optional<QString>, unit);
    ApplyPlan plan = plan_without_identity(SRC, DST);
    plan.unit = unit;
    plan.restart = true;
    // A refused plan throws ScriptRefused; reaching QFAIL means nothing was thrown.
    try {
        shell_script_for_apply(plan);
        QFAIL("a restart without a unit must be refused");
    } catch (const ScriptRefused &refusal) {
        QCOMPARE(QString::fromUtf8(refusal.what()), QStringLiteral("Corvane ALSA Host service was not found"));
    }
    // The same plan without restart is accepted and never mentions systemctl.
    plan.restart = false;
    QVERIFY(!shell_script_for_apply(plan).contains(QStringLiteral("systemctl")));
}

void ShellScriptTest::script_copies_hostile_names_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<quint32>("seed");
    // Each row has its own fixed seed, so its 150 rounds are the same on every run.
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
    // The run stops unless the first pkexec on PATH lies under CORVANE_FAKE_BIN, so these scripts
    // never reach the system's pkexec.
    QVERIFY(QStandardPaths::findExecutable(QStringLiteral("pkexec")).startsWith(QStringLiteral(CORVANE_FAKE_BIN)));
    QRandomGenerator random(seed);
    for (int round = 0; round < 150; ++round) {
        // Each round gets its own folder inside the test environment, removed when case_dir goes
        // out of scope, so one round's names cannot meet the next round's.
        QTemporaryDir case_dir(env.path(QStringLiteral("case-XXXXXX")));
        QVERIFY(case_dir.isValid());
        // One round in four places the target in a sub-folder that itself has a hostile name.
        const QString sub = random.bounded(4u) == 0 ? hostile_name(random) : QString();
        const QString dst_name = (sub.isEmpty() ? QString() : sub + '/') + hostile_name(random);
        QString src_name = hostile_name(random);
        // The source must differ from the target, its backup and the sub-folder, or the copy would
        // read or overwrite its own files and the entry check could not tell them apart.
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
        // The identity is taken through the absolute paths; source and target are then made
        // relative when the row asks for it, and these resolve because the script runs with
        // case_dir as working folder.
        ApplyPlan plan = plan_for_loaded(case_dir.filePath(src_name), case_dir.filePath(dst_name));
        plan.source = prefix + src_name;
        plan.target = prefix + dst_name;
        // The inode recorded before the run must still be the target's afterwards: the new text
        // goes into the same file instead of a replacement.
        const ino_t inode = status_of(case_dir.filePath(dst_name)).st_ino;
        const QString script = shell_script_for_apply(plan);
        const BashRun run = run_privileged_script(script, case_dir.path());
        const QByteArray context = "script:\n" + script.toUtf8() + "\noutput:\n" + run.output;
        QVERIFY2(run.exit_code == 0, context.constData());
        QVERIFY2(read_bytes(case_dir.filePath(dst_name)) == new_bytes, context.constData());
        QVERIFY2(status_of(case_dir.filePath(dst_name)).st_ino == inode, context.constData());
        QVERIFY2(read_bytes(case_dir.filePath(dst_name + ".bak")) == old_bytes, context.constData());
        QVERIFY2(read_bytes(case_dir.filePath(src_name)) == new_bytes, context.constData());
        // Only the target, its backup, the source and any sub-folder may remain; a file left by an
        // injected touch, a stray temporary or a wrongly split name would show up as an extra
        // entry.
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

// The plan has no identity, so only test -f can stop the script: it follows links, so a dangling
// link fails like a missing file, a folder fails too, and set -e ends the script before exec or
// mktemp.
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
    // The listing taken before the run must match the one after it, so the stopped script created
    // nothing.
    const QSet<QString> before = entries_below(folder);
    const BashRun run = run_privileged_script(shell_script_for_apply(plan_without_identity(src, dst)), folder);
    QCOMPARE_NE(run.exit_code, 0);
    QCOMPARE(entries_below(folder), before);
    // The source is only ever read, never moved or changed.
    QCOMPARE(read_bytes(src), QByteArray("new"));
}

void ShellScriptTest::backup_replaces_what_stands_at_its_name_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("applies");
    QTest::newRow("older backup") << QStringLiteral("older backup") << true;
    QTest::newRow("link to a file") << QStringLiteral("link to a file") << true;
    QTest::newRow("link to a folder") << QStringLiteral("link to a folder") << true;
    QTest::newRow("dangling link") << QStringLiteral("dangling link") << true;
    QTest::newRow("folder") << QStringLiteral("folder") << false;
}

// Whatever stands at TARGET.bak is replaced by the backup, or the apply stops: a link there
// is never followed, so its victim stays as it was.
void ShellScriptTest::backup_replaces_what_stands_at_its_name()
{
    QFETCH(QString, kind);
    QFETCH(bool, applies);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("etc"));
    const QString target = env.write_file(QStringLiteral("etc/s.inf"), "old");
    // A mode other than the default lets the test check that the backup copies it through chmod
    // --reference.
    set_mode(target, 0640);
    const QString bak = target + QStringLiteral(".bak");
    const QString src = env.write_file(QStringLiteral("user/new.inf"), "new");
    // The victim file, the victim folder and the dangling link's destination lie outside the etc
    // folder, where a followed link would change them.
    const QString victim = env.write_file(QStringLiteral("victim/secret"), "victim");
    set_mode(victim, 0600);
    const QString victim_folder = env.path(QStringLiteral("victim-folder"));
    QVERIFY(QDir().mkpath(victim_folder));
    const QString nowhere = env.path(QStringLiteral("victim/nowhere"));
    if (kind == QStringLiteral("older backup"))
        env.write_file(QStringLiteral("etc/s.inf.bak"), "older");
    if (kind == QStringLiteral("link to a file"))
        QVERIFY(QFile::link(victim, bak));
    if (kind == QStringLiteral("link to a folder"))
        QVERIFY(QFile::link(victim_folder, bak));
    if (kind == QStringLiteral("dangling link"))
        QVERIFY(QFile::link(nowhere, bak));
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(bak));
    // Taken before the run, to prove the target is written in place in every row.
    const ino_t inode = status_of(target).st_ino;

    const BashRun run = run_privileged_script(shell_script_for_apply(plan_for_loaded(src, target)), folder);

    // These checks hold for every row, the failing one included: nothing behind a link changed,
    // nothing was created at nowhere, only s.inf and s.inf.bak remain, and the target kept its
    // inode and mode.
    QCOMPARE(read_bytes(victim), QByteArray("victim"));
    QCOMPARE(status_of(victim).st_mode & 07777, 0600u);
    QVERIFY(QDir(victim_folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(!QFileInfo::exists(nowhere));
    QCOMPARE(entries_below(folder), (QSet<QString>{QStringLiteral("s.inf"), QStringLiteral("s.inf.bak")}));
    QCOMPARE(status_of(target).st_ino, inode);
    QCOMPARE(status_of(target).st_mode & 07777, 0640u);
    // A folder at the backup's name makes mv -T fail, so set -e stops the script before the new
    // text is written and the target still holds "old".
    if (!applies) {
        QVERIFY(run.exit_code != 0);
        QCOMPARE(read_bytes(target), QByteArray("old"));
        return;
    }
    QVERIFY2(run.exit_code == 0, run.output.constData());
    QCOMPARE(read_bytes(target), QByteArray("new"));
    // The backup is now a regular file with the target's mode, not the link that stood there
    // before.
    QVERIFY(S_ISREG(status_of(bak).st_mode));
    QCOMPARE(status_of(bak).st_mode & 07777, 0640u);
    QCOMPARE(read_bytes(bak), QByteArray("old"));
}

void ShellScriptTest::source_is_read_with_the_callers_rights_data()
{
    QTest::addColumn<QString>("caller"); // the user id pkexec reports, empty when run without it
    QTest::addColumn<QString>("source_kind");
    QTest::addColumn<bool>("applies");
    const QString nobody = QString::number(NOBODY);
    // Without pkexec, or with caller 0, a root-only file behind a link is copied, since the
    // administrator is the caller; an unprivileged caller gets Permission denied both for the link
    // and for a file in a folder it cannot enter.
    QTest::newRow("run without pkexec, link to a root-only file") << QString() << "root-only link" << true;
    QTest::newRow("asked by the administrator, link to a root-only file") << "0"
                                                                          << "root-only link" << true;
    QTest::newRow("unprivileged caller, readable file") << nobody << "readable" << true;
    QTest::newRow("unprivileged caller, link to a root-only file") << nobody << "root-only link" << false;
    QTest::newRow("unprivileged caller, file in a closed folder") << nobody << "closed folder" << false;
}

// The caller's source is read with the caller's rights: a source swapped for a link to a
// file that only the administrator may read must not be copied into the target.
void ShellScriptTest::source_is_read_with_the_callers_rights()
{
    QFETCH(QString, caller);
    QFETCH(QString, source_kind);
    QFETCH(bool, applies);
    // Rows with a caller need root, setpriv and user 65534; the row without pkexec runs on any
    // machine.
    if (!caller.isEmpty() && !why_no_unprivileged_reads().isEmpty())
        QSKIP(qPrintable(why_no_unprivileged_reads()));
    TestEnvironment env;
    set_mode(env.home(), 0755); // the unprivileged user may enter it, as a home folder
    const QString folder = env.path(QStringLiteral("etc"));
    const QString target = env.write_file(QStringLiteral("etc/s.inf"), "old");
    const QString readable = env.write_file(QStringLiteral("user/new.inf"), "new");
    set_mode(readable, 0644);
    const QString secret = env.write_file(QStringLiteral("secret.inf"), "administrator only");
    set_mode(secret, 0600);
    const QString closed = env.write_file(QStringLiteral("closed/new.inf"), "new");
    set_mode(closed, 0644);
    // Mode 700 on the folder shuts the unprivileged user out even though the file in it is 0644.
    set_mode(env.path(QStringLiteral("closed")), 0700);
    QString src = readable;
    QByteArray expected = "new";
    if (source_kind == QStringLiteral("root-only link")) {
        src = env.path(QStringLiteral("user/source.inf"));
        QVERIFY(QFile::link(secret, src));
        expected = "administrator only";
    }
    if (source_kind == QStringLiteral("closed folder"))
        src = closed;
    // A read of the readable file as that user first proves the folders above it can be entered,
    // so a later refusal can only come from the source itself.
    if (caller == QString::number(NOBODY)) {
        const struct passwd *user = ::getpwuid(NOBODY);
        const BashRun reach =
            run_program(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=%1").arg(NOBODY), QStringLiteral("--regid=%1").arg(user->pw_gid),
                         QStringLiteral("--init-groups"), QStringLiteral("cat"), readable});
        // Anything other than exactly "new" means user 65534 could not reach the file, so the case
        // is skipped instead of failing.
        if (reach.output != "new")
            QSKIP("user 65534 cannot reach the temporary folder");
    }
    const QString script = shell_script_for_apply(plan_for_loaded(src, target));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PKEXEC_UID is removed from the inherited environment and the caller is handed over as
    // FAKE_PKEXEC_UID; the row with no caller runs bash directly instead of pkexec.
    environment.remove(QStringLiteral("PKEXEC_UID"));
    environment.insert(QStringLiteral("FAKE_PKEXEC_UID"), caller);
    const BashRun run = caller.isEmpty()
                            ? run_program(QStringLiteral("bash"), {QStringLiteral("-c"), script}, folder, environment)
                            : run_privileged_script(script, folder, environment);

    if (applies) {
        QVERIFY2(run.exit_code == 0, run.output.constData());
        QCOMPARE(read_bytes(target), expected);
        QCOMPARE(read_bytes(target + QStringLiteral(".bak")), QByteArray("old"));
        return;
    }
    // When the read is refused, set -e ends the script after mktemp, the EXIT trap removes both
    // temporaries, and the folder holds only the target with its old text and no backup.
    QVERIFY(run.exit_code != 0);
    QVERIFY2(run.output.contains("Permission denied"), run.output.constData());
    QCOMPARE(read_bytes(target), QByteArray("old"));
    QCOMPARE(entries_below(folder), QSet<QString>{QStringLiteral("s.inf")});
}

void ShellScriptTest::target_replaced_after_loading_is_refused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("applies");
    QTest::newRow("unchanged") << QStringLiteral("unchanged") << true;
    QTest::newRow("rewritten in place") << QStringLiteral("rewritten in place") << true;
    QTest::newRow("replaced by another file") << QStringLiteral("replaced by another file") << false;
    QTest::newRow("replaced by a link to another file") << QStringLiteral("replaced by a link") << false;
}

// The identity is that of the file, not of its content: the same file edited in place
// passes, another file at its path is refused and nothing is written.
void ShellScriptTest::target_replaced_after_loading_is_refused()
{
    QFETCH(QString, change);
    QFETCH(bool, applies);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("etc"));
    const QString target = env.write_file(QStringLiteral("etc/s.inf"), "loaded");
    const QString src = env.write_file(QStringLiteral("user/new.inf"), "new");
    // The plan records the target's identity before any change, so each change falls between
    // loading and applying.
    const ApplyPlan plan = plan_for_loaded(src, target);
    const QString moved = env.path(QStringLiteral("aside.inf"));
    // Writing in place keeps the inode, so the check passes and the backup holds the edited text,
    // not the loaded one.
    if (change == QStringLiteral("rewritten in place"))
        env.write_file(QStringLiteral("etc/s.inf"), "edited");
    if (change == QStringLiteral("replaced by another file")) {
        const QString other = env.write_file(QStringLiteral("etc/other.inf"), "another file");
        // rename puts another inode at the target's path, and the loaded file loses its last name.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(target).constData()) == 0);
    }
    if (change == QStringLiteral("replaced by a link")) {
        // The loaded file is moved aside and a link to a new file takes its path; test -f still
        // passes through the link, but stat -L then sees a different inode.
        QVERIFY(QFile::rename(target, moved));
        QVERIFY(QFile::link(env.write_file(QStringLiteral("victim.inf"), "victim"), target));
    }
    const QByteArray before_run = read_bytes(target);
    const QSet<QString> entries_before_run = entries_below(folder);

    const BashRun run = run_privileged_script(shell_script_for_apply(plan), folder);

    if (applies) {
        QVERIFY2(run.exit_code == 0, run.output.constData());
        QCOMPARE(read_bytes(target), QByteArray("new"));
        QCOMPARE(read_bytes(target + QStringLiteral(".bak")), before_run);
        return;
    }
    QVERIFY(run.exit_code != 0);
    // The output must be the refusal line and nothing else, so no other step printed anything
    // before the check stopped the script.
    QCOMPARE(run.output, REFUSAL.toUtf8() + '\n');
    QCOMPARE(read_bytes(target), before_run);
    QCOMPARE(entries_below(folder), entries_before_run);
    // Only in the link case does the moved-aside file exist, and it must still hold the loaded
    // text.
    if (QFileInfo::exists(moved))
        QCOMPARE(read_bytes(moved), QByteArray("loaded"));
}

// Another file is moved to the target's path after the check, by an mv placed first on
// PATH that does its work and then the swap: the new text still goes into the file that
// was checked, reached through its hard link, and the swapped-in file is left alone.
void ShellScriptTest::writes_into_the_file_that_was_checked()
{
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("etc"));
    const QString target = env.write_file(QStringLiteral("etc/s.inf"), "loaded");
    const QString loaded = env.path(QStringLiteral("loaded-link.inf"));
    // A hard link keeps the checked file reachable after another file has taken over its path.
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(loaded).constData()) == 0);
    const QString src = env.write_file(QStringLiteral("user/new.inf"), "new");
    const QString swapped_in = env.write_file(QStringLiteral("swapped.inf"), "swapped in");
    const QString real_mv = QStandardPaths::findExecutable(QStringLiteral("mv"));
    QVERIFY(!real_mv.isEmpty());
    // The mv first on PATH runs the real mv with the script's arguments and then moves swapped_in
    // over the target; the paths are passed through shell_quote so the hook script gets them
    // intact.
    const QString hook = env.write_file(QStringLiteral("hook/mv"),
                                        QStringLiteral("#!/bin/sh\n%1 \"$@\" || exit\n"
                                                       "%1 -f -- %2 %3\n")
                                            .arg(shell_quote(real_mv), shell_quote(swapped_in), shell_quote(target))
                                            .toUtf8());
    set_mode(hook, 0755);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       env.path(QStringLiteral("hook")) + ':' + environment.value(QStringLiteral("PATH")));

    const BashRun run =
        run_privileged_script(shell_script_for_apply(plan_for_loaded(src, target)), folder, environment);

    QVERIFY2(run.exit_code == 0, run.output.constData());
    // The checked file, read through the hard link, has the new text, the file now at the target's
    // path is untouched, and the backup holds the loaded text.
    QCOMPARE(read_bytes(loaded), QByteArray("new"));
    QCOMPARE(read_bytes(target), QByteArray("swapped in"));
    QCOMPARE(read_bytes(target + QStringLiteral(".bak")), QByteArray("loaded"));
}

void ShellScriptTest::never_ends_with_the_statuses_of_pkexec_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("target_after");
    // 127 and 126 are the shell's statuses for a command not found and a command that cannot run;
    // the scripts on PATH return them directly. mktemp fails before any copy, chmod before the
    // target is written, and systemctl after the target already holds the new text.
    QTest::newRow("mktemp not found") << QStringLiteral("mktemp") << 127 << QByteArray("old");
    QTest::newRow("chmod not runnable") << QStringLiteral("chmod") << 126 << QByteArray("old");
    QTest::newRow("systemctl not found after the copy") << QStringLiteral("systemctl") << 127 << QByteArray("new");
}

// 126 and 127 tell the window that pkexec ran nothing and the file is unchanged: a command of
// the script that cannot be found or run ends the script with 1 instead.
void ShellScriptTest::never_ends_with_the_statuses_of_pkexec()
{
    QFETCH(QString, program);
    QFETCH(int, status);
    QFETCH(QByteArray, target_after);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("etc"));
    const QString target = env.write_file(QStringLiteral("etc/s.inf"), "old");
    const QString src = env.write_file(QStringLiteral("user/new.inf"), "new");
    // Every run meets a stand-in systemctl: the failing one, or one that succeeds.
    set_mode(env.write_file(QStringLiteral("hook/systemctl"), "#!/bin/sh\nexit 0\n"), 0755);
    // When program is systemctl this script is written to the same path as the succeeding one and
    // replaces it.
    set_mode(
        env.write_file(QStringLiteral("hook/") + program, QStringLiteral("#!/bin/sh\nexit %1\n").arg(status).toUtf8()),
        0755);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       env.path(QStringLiteral("hook")) + ':' + environment.value(QStringLiteral("PATH")));
    ApplyPlan plan = plan_for_loaded(src, target);
    plan.unit = UNIT;
    plan.restart = true;

    const BashRun run = run_privileged_script(shell_script_for_apply(plan), folder, environment);

    // The EXIT trap maps 126 and 127 to 1, so every row ends with 1 whatever its program returned.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(read_bytes(target), target_after);
    // The trap removes the temporaries in every row, even when the script stopped before or after
    // writing the target.
    for (const QString &entry : entries_below(folder))
        QVERIFY2(!entry.startsWith(QStringLiteral(".corvane-apply.")), qPrintable(entry)); // temporaries removed
}

// Runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(ShellScriptTest)
#include "tst_shell_script.moc"
