/*
 * Checks unified_diff, the line-matching search behind it and the classifier of diff lines. Fixed
 * cases compare exact hunk text covering ranges, three lines of context, the joining of nearby
 * changes, line ends and the choice among equal lines. Seeded random cases compare match_lines
 * with a row-by-row longest-common-subsequence reference, both within and past its cost limit.
 * Others hand diffs of edited texts to GNU patch, which must rebuild the new text exactly. A
 * regular expression checks that, within a hunk, no removed line follows an added one.
 */
#include "core/text/diff_lines.h"
#include "core/text/line_matching.h"
#include "core/text/lines.h"
#include "core/text/unified_diff.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The header that diff() produces for the labels "old" and "new"; each expected hunk text is
// appended to it.
const QString HEADER = QStringLiteral("--- old\n+++ new\n");

QString diff(const QString &old_text, const QString &new_text)
{
    return unified_diff(old_text, new_text, QStringLiteral("old"), QStringLiteral("new"));
}

// "L{first}\n" ... "L{last}\n", each line behind the given mark.
QString numbered(int first, int last, const QString &mark = QString())
{
    QString text;
    for (int i = first; i <= last; ++i)
        text += mark + QStringLiteral("L%1\n").arg(i);
    return text;
}

// context(1, 3) is " L1\n L2\n L3\n", the form unchanged lines take inside a hunk.
QString context(int first, int last) { return numbered(first, last, QStringLiteral(" ")); }

bool write_file(const QString &path, const QString &text)
{
    QFile file(path);
    // write returns -1 on failure, so writing empty text (0 bytes) still counts as success.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

QString random_text(QRandomGenerator &random, int max_lines)
{
    // The pool has repeated short lines, an empty line, a line with surrounding spaces and
    // non-ASCII text, so random texts hold many equal lines. Every line ends in '\n', and 0 to
    // max_lines lines are drawn.
    static const QStringList pool = {"a", "b", "c", "alpha beta", "設定=1", "", " x ", "[S]"};
    QString text;
    const int lines = random.bounded(max_lines + 1);
    for (int i = 0; i < lines; ++i)
        text += pool[random.bounded(int(pool.size()))] + u'\n';
    return text;
}

// A few deletions, insertions and replacements of whole lines, so that the two texts share
// long stretches and several hunks appear.
QString edited(QRandomGenerator &random, const QString &text)
{
    QStringList lines = split_lines_keep_ends(text);
    const int edits = random.bounded(7);
    for (int i = 0; i < edits; ++i) {
        // at runs from 0 to size, one past the last line, where nothing can be removed or
        // replaced; kinds 0 and 1 then fall through to an insertion. New and inserted lines draw
        // from five numbers, so they can equal each other.
        const int at = random.bounded(int(lines.size()) + 1);
        const int kind = random.bounded(3);
        if (kind == 0 && at < lines.size())
            lines.removeAt(at);
        else if (kind == 1 && at < lines.size())
            lines[at] = QStringLiteral("new %1\n").arg(random.bounded(5));
        else
            lines.insert(at, QStringLiteral("ins %1\n").arg(random.bounded(5)));
    }
    return lines.join(QString());
}

std::vector<int> random_ids(QRandomGenerator &random, int count, int kinds)
{
    // count ids, each in 0 to kinds-1; fewer kinds give more equal lines and more ways to pair
    // them.
    std::vector<int> ids(size_t(count), 0);
    for (int &id : ids)
        id = random.bounded(kinds);
    return ids;
}

// Reference for the search: the classic table, one row at a time.
int longest_common_subsequence(const std::vector<int> &a, const std::vector<int> &b)
{
    // Two rows suffice: previous holds row i-1 and current row i, with column 0 fixed at 0. Each
    // current[j] is written before it is read, so stale values left by the swap never leak in. The
    // finished row ends in previous, which also covers an empty a. Example: a={1,2}, b={2,1} gives
    // 1.
    std::vector<int> previous(b.size() + 1, 0);
    std::vector<int> current(b.size() + 1, 0);
    for (const int line : a) {
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = line == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// The lines the marks keep, in order; with a valid pairing both sides keep the same ones.
std::vector<int> kept_lines(const std::vector<int> &ids, const std::vector<bool> &changed)
{
    std::vector<int> kept;
    for (size_t i = 0; i < ids.size(); ++i)
        if (!changed[i])
            kept.push_back(ids[i]);
    return kept;
}

QString text_of(const std::vector<int> &ids)
{
    // Each id becomes "line N\n", so equal ids give equal lines and the diff of the texts can be
    // measured against the id-level reference.
    QString text;
    for (const int id : ids)
        text += QStringLiteral("line %1\n").arg(id);
    return text;
}

qsizetype changed_line_count(const QString &diff_text)
{
    const QStringList lines = split_lines_keep_ends(diff_text);
    const auto is_change = [](const QString &line) { return line.startsWith(u'-') || line.startsWith(u'+'); };
    // The two file headers begin with '-' and '+' and would otherwise be counted as changes.
    return std::count_if(lines.begin(), lines.end(), is_change) - 2; // less the two file headers
}

// The old text with the diff applied by GNU patch, or nothing, with the reason in error.
std::optional<QString> patched(const QTemporaryDir &dir, const QString &old_text, const QString &diff_text,
                               QString &error)
{
    const QString old_path = dir.filePath(QStringLiteral("old.inf"));
    const QString diff_path = dir.filePath(QStringLiteral("edit.diff"));
    const QString out_path = dir.filePath(QStringLiteral("out.inf"));
    // The previous round's output is removed first, so a run that writes nothing cannot leave an
    // older result to be read back.
    QFile::remove(out_path);
    if (!write_file(old_path, old_text) || !write_file(diff_path, diff_text)) {
        error = QStringLiteral("cannot write the files for patch");
        return std::nullopt;
    }
    QProcess patch;
    // --batch and --silent keep patch from asking questions or printing on success; --fuzz=0
    // demands that every context line match exactly; -o writes the result to out_path, leaving
    // old.inf as it was.
    patch.start(QStringLiteral("patch"), {"--batch", "--silent", "--fuzz=0", "--no-backup-if-mismatch", "-o", out_path,
                                          "-i", diff_path, old_path});
    // Waits up to 60 seconds; a timeout, crash or nonzero exit returns nothing, with patch's own
    // output as the reason.
    if (!patch.waitForFinished(60000) || patch.exitStatus() != QProcess::NormalExit || patch.exitCode() != 0) {
        error = QString::fromUtf8(patch.readAllStandardOutput() + patch.readAllStandardError());
        return std::nullopt;
    }
    QFile out(out_path);
    if (!out.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("patch wrote no output");
        return std::nullopt;
    }
    return QString::fromUtf8(out.readAll());
}

// Matches an added line directly followed by a removed one; within a hunk the diff must list
// removals before additions, as the "deletions before additions" row shows.
const QRegularExpression ADDED_THEN_REMOVED(QStringLiteral("\n\\+[^\n]*\n-"));

} // namespace

class UnifiedDiffTest : public QObject
{
    Q_OBJECT

private slots:
    void last_line_without_end_runs_into_the_next();
    void formats_ranges_data();
    void formats_ranges();
    void every_line_end_separates_diff_lines_data();
    void every_line_end_separates_diff_lines();
    void joins_changes_up_to_six_lines_apart_data();
    void joins_changes_up_to_six_lines_apart();
    void equal_texts_give_nothing_data();
    void equal_texts_give_nothing();
    void patch_turns_old_text_into_new_text();
    void search_pairs_a_longest_common_subsequence_data();
    void search_pairs_a_longest_common_subsequence();
    void search_pairs_equal_lines_past_its_cost_limit_data();
    void search_pairs_equal_lines_past_its_cost_limit();
    void patch_turns_old_text_into_new_text_past_the_cost_limit_data();
    void patch_turns_old_text_into_new_text_past_the_cost_limit();
    void tells_the_kind_of_a_line_data();
    void tells_the_kind_of_a_line();
    void file_headers_come_only_before_the_first_hunk();
};

void UnifiedDiffTest::last_line_without_end_runs_into_the_next()
{
    const QString result = unified_diff(QStringLiteral("alpha\nbeta"), QStringLiteral("alpha\ngamma"),
                                        QStringLiteral("loaded: X"), QStringLiteral("edited text box"));
    QCOMPARE(result, QStringLiteral("--- loaded: X\n+++ edited text box\n@@ -1,2 +1,2 @@\n alpha\n-beta+gamma"));
}

void UnifiedDiffTest::formats_ranges_data()
{
    QTest::addColumn<QString>("old_text");
    QTest::addColumn<QString>("new_text");
    QTest::addColumn<QString>("hunks");
    QTest::newRow("insert into empty text")
        << QString() << QStringLiteral("a\nb\n") << QStringLiteral("@@ -0,0 +1,2 @@\n+a\n+b\n");
    QTest::newRow("delete everything") << QStringLiteral("a\n") << QString() << QStringLiteral("@@ -1 +0,0 @@\n-a\n");
    QTest::newRow("single line on both sides")
        << QStringLiteral("a\n") << QStringLiteral("b\n") << QStringLiteral("@@ -1 +1 @@\n-a\n+b\n");
    QTest::newRow("insert at top before context") << numbered(1, 5) << QStringLiteral("x\n") + numbered(1, 5)
                                                  << QStringLiteral("@@ -1,3 +1,4 @@\n+x\n") + context(1, 3);
    // Appending after L5 has context only before it, L3 to L5, so the hunk starts at 3 with 3 old
    // and 4 new lines.
    QTest::newRow("append at end") << numbered(1, 5) << numbered(1, 5) + QStringLiteral("x\n")
                                   << QStringLiteral("@@ -3,3 +3,4 @@\n") + context(3, 5) + QStringLiteral("+x\n");
    QTest::newRow("delete in the middle")
        << numbered(1, 9) << numbered(1, 4) + numbered(6, 9)
        << QStringLiteral("@@ -2,7 +2,6 @@\n") + context(2, 4) + QStringLiteral("-L5\n") + context(6, 8);
    QTest::newRow("deletions before additions") << QStringLiteral("k\na\nb\nk\n") << QStringLiteral("k\nc\nd\nk\n")
                                                << QStringLiteral("@@ -1,4 +1,4 @@\n k\n-a\n-b\n+c\n+d\n k\n");
    // "b" without an end differs from "b\n", so it is removed and added again; "-b" runs into "+b"
    // because it has no line end.
    QTest::newRow("lines compare with their ends")
        << QStringLiteral("a\nb") << QStringLiteral("a\nb\nc") << QStringLiteral("@@ -1,2 +1,3 @@\n a\n-b+b\n+c");
    // The old side has two "k" lines and the new side one. The first old "k" is kept and the
    // second removed; the next row shows the same rule on the new side.
    QTest::newRow("of equal old lines the first stays")
        << QStringLiteral("A\nk\nk\nm\nB\n") << QStringLiteral("C\nz\nm\nk\nm\nD\n")
        << QStringLiteral("@@ -1,5 +1,6 @@\n-A\n+C\n+z\n+m\n k\n-k\n m\n-B\n+D\n");
    QTest::newRow("of equal new lines the first stays")
        << QStringLiteral("C\nz\nm\nk\nm\nD\n") << QStringLiteral("A\nk\nk\nm\nB\n")
        << QStringLiteral("@@ -1,6 +1,5 @@\n-C\n-z\n-m\n+A\n k\n+k\n m\n-D\n+B\n");
    // CR LF endings are copied into the hunk unchanged.
    QTest::newRow("cr lf kept") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\r\nc\r\n")
                                << QStringLiteral("@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n");
}

void UnifiedDiffTest::formats_ranges()
{
    QFETCH(QString, old_text);
    QFETCH(QString, new_text);
    QFETCH(QString, hunks);
    QCOMPARE(diff(old_text, new_text), HEADER + hunks);
}

void UnifiedDiffTest::every_line_end_separates_diff_lines_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("carriage return") << QStringLiteral("\r");
    QTest::newRow("vertical tab") << QStringLiteral("\v");
    QTest::newRow("form feed") << QStringLiteral("\f");
    QTest::newRow("U+001C") << QStringLiteral("\u001C");
    QTest::newRow("U+001D") << QStringLiteral("\u001D");
    QTest::newRow("U+001E") << QStringLiteral("\u001E");
    QTest::newRow("next line") << QStringLiteral("\u0085");
    QTest::newRow("line separator") << QStringLiteral("\u2028");
    QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
}

void UnifiedDiffTest::every_line_end_separates_diff_lines()
{
    QFETCH(QString, end);
    // Each character here ends a line by itself, so only "b" is replaced. The diff keeps that
    // character as the separator of its hunk lines, and only the hunk header ends in '\n'.
    const QString old_text = QStringList{"a", "b", "c", ""}.join(end);
    const QString new_text = QStringList{"a", "x", "c", ""}.join(end);
    const QString hunk = QStringLiteral("@@ -1,3 +1,3 @@\n a") + end + QStringLiteral("-b") + end + QStringLiteral("+x")
                         + end + QStringLiteral(" c") + end;
    QCOMPARE(diff(old_text, new_text), HEADER + hunk);
}

void UnifiedDiffTest::joins_changes_up_to_six_lines_apart_data()
{
    QTest::addColumn<QString>("new_text");
    QTest::addColumn<QString>("hunks");
    // With three lines of context on each side, changes up to six unchanged lines apart share a
    // hunk; seven apart leave a gap and give two. In this row L2 and L9 change, and the context
    // reaches L1 and L12, so the hunk covers 12 lines.
    QTest::newRow("six unchanged between: one hunk")
        << numbered(1, 1) + QStringLiteral("X2\n") + numbered(3, 8) + QStringLiteral("X9\n") + numbered(10, 20)
        << QStringLiteral("@@ -1,12 +1,12 @@\n L1\n-L2\n+X2\n") + context(3, 8) + QStringLiteral("-L9\n+X9\n")
               + context(10, 12);
    QTest::newRow("seven unchanged between: two hunks")
        << numbered(1, 1) + QStringLiteral("X2\n") + numbered(3, 9) + QStringLiteral("X10\n") + numbered(11, 20)
        << QStringLiteral("@@ -1,5 +1,5 @@\n L1\n-L2\n+X2\n") + context(3, 5) + QStringLiteral("@@ -7,7 +7,7 @@\n")
               + context(7, 9) + QStringLiteral("-L10\n+X10\n") + context(11, 13);
    // The two lines inserted after L2 move every later new line down by 2, so the second hunk
    // reads -12,7 on the old side and +14,7 on the new.
    QTest::newRow("second hunk shifted on the new side")
        << numbered(1, 2) + QStringLiteral("N1\nN2\n") + numbered(3, 14) + QStringLiteral("X15\n") + numbered(16, 20)
        << QStringLiteral("@@ -1,5 +1,7 @@\n") + context(1, 2) + QStringLiteral("+N1\n+N2\n") + context(3, 5)
               + QStringLiteral("@@ -12,7 +14,7 @@\n") + context(12, 14) + QStringLiteral("-L15\n+X15\n")
               + context(16, 18);
    QTest::newRow("change at the very end")
        << numbered(1, 19) + QStringLiteral("X20\n")
        << QStringLiteral("@@ -17,4 +17,4 @@\n") + context(17, 19) + QStringLiteral("-L20\n+X20\n");
}

void UnifiedDiffTest::joins_changes_up_to_six_lines_apart()
{
    QFETCH(QString, new_text);
    QFETCH(QString, hunks);
    QCOMPARE(diff(numbered(1, 20), new_text), HEADER + hunks);
}

void UnifiedDiffTest::equal_texts_give_nothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("no final end") << QStringLiteral("a\nb");
    QTest::newRow("many lines") << numbered(1, 500);
}

void UnifiedDiffTest::equal_texts_give_nothing()
{
    QFETCH(QString, text);
    // The second argument is a separate string with equal contents, so the result cannot rest on
    // both arguments sharing one buffer.
    QCOMPARE(diff(text, QString(text.constData(), text.size())), QString());
}

// GNU patch, applying our diff to the old text, must give the new text exactly.
void UnifiedDiffTest::patch_turns_old_text_into_new_text()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A fixed seed makes the 300 rounds repeat exactly from run to run.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        const QString old_text = random_text(random, 40);
        const QString new_text = edited(random, old_text);
        const QString result = diff(old_text, new_text);
        // A round with no edits, or edits that cancel out, leaves the texts equal, and the diff
        // must then be empty.
        if (old_text == new_text) {
            QCOMPARE(result, QString());
            continue;
        }
        QVERIFY2(!ADDED_THEN_REMOVED.match(result).hasMatch(),
                 qPrintable(QStringLiteral("a removed line after an added one:\n") + result));
        QString error;
        const std::optional<QString> out = patched(dir, old_text, result, error);
        QVERIFY2(out, qPrintable(error + result));
        QCOMPARE(*out, new_text);
    }
}

void UnifiedDiffTest::search_pairs_a_longest_common_subsequence_data()
{
    QTest::addColumn<int>("kinds");
    QTest::addColumn<int>("max_lines");
    // Few kinds give many repeated lines and many equally long pairings, which tests that both
    // sides keep the same lines; 60 kinds over at most 40 lines give mostly distinct lines.
    QTest::newRow("two kinds of line") << 2 << 30;
    QTest::newRow("five kinds of line") << 5 << 40;
    QTest::newRow("mostly distinct lines") << 60 << 40;
}

// Below its cost limit the search finds a shortest edit script: it keeps as many lines as the
// longest common subsequence has, and both sides keep the same ones.
void UnifiedDiffTest::search_pairs_a_longest_common_subsequence()
{
    QFETCH(int, kinds);
    QFETCH(int, max_lines);
    // The seed depends on kinds, so each row draws its own sequence; lengths of 0 to max_lines let
    // either side be empty.
    QRandomGenerator random(7 + kinds);
    for (int round = 0; round < 2000; ++round) {
        const std::vector<int> a = random_ids(random, random.bounded(max_lines + 1), kinds);
        const std::vector<int> b = random_ids(random, random.bounded(max_lines + 1), kinds);
        // With no cost limit given, the default applies; removed flags the lines of a and added
        // those of b, one flag per line.
        const LineChanges changes = match_lines(a, b);
        const std::vector<int> kept = kept_lines(a, changes.removed);
        QVERIFY2(kept == kept_lines(b, changes.added), qPrintable(QStringLiteral("round %1").arg(round)));
        QCOMPARE(int(kept.size()), longest_common_subsequence(a, b));
    }
}

void UnifiedDiffTest::search_pairs_equal_lines_past_its_cost_limit_data()
{
    QTest::addColumn<int>("cost_limit");
    QTest::newRow("one step") << 1;
    QTest::newRow("two steps") << 2;
    QTest::newRow("five steps") << 5;
}

// A search cut short still pairs equal lines in order; it only keeps fewer of them than it might.
void UnifiedDiffTest::search_pairs_equal_lines_past_its_cost_limit()
{
    QFETCH(int, cost_limit);
    QRandomGenerator random(11 + cost_limit);
    int rounds_cut_short = 0;
    for (int round = 0; round < 2000; ++round) {
        // Each round picks 1 to 6 kinds and lengths of 0 to 60, so some inputs differ enough to
        // pass a small limit.
        const int kinds = 1 + random.bounded(6);
        const std::vector<int> a = random_ids(random, random.bounded(61), kinds);
        const std::vector<int> b = random_ids(random, random.bounded(61), kinds);
        const LineChanges changes = match_lines(a, b, cost_limit);
        const std::vector<int> kept = kept_lines(a, changes.removed);
        QVERIFY2(kept == kept_lines(b, changes.added), qPrintable(QStringLiteral("round %1").arg(round)));
        if (int(kept.size()) < longest_common_subsequence(a, b))
            ++rounds_cut_short;
    }
    // If no round kept fewer lines than the longest common subsequence, the limit was never
    // reached and the loop proved nothing about a cut-short search.
    QVERIFY2(rounds_cut_short > 0, "no search reached the cost limit");
}

void UnifiedDiffTest::patch_turns_old_text_into_new_text_past_the_cost_limit_data()
{
    QTest::addColumn<int>("old_lines");
    QTest::addColumn<int>("new_lines");
    QTest::addColumn<int>("kinds");
    QTest::newRow("10000 lines each of 16 kinds") << 10000 << 10000 << 16;
    QTest::newRow("6000 and 9000 lines of 16 kinds") << 6000 << 9000 << 16;
    QTest::newRow("12000 and 9000 lines of 8 kinds") << 12000 << 9000 << 8;
}

// Texts this long and this different make the search stop at its default cost limit, which shows as
// more changed lines than the fewest possible; the diff must still be one that patch applies exactly.
void UnifiedDiffTest::patch_turns_old_text_into_new_text_past_the_cost_limit()
{
    QFETCH(int, old_lines);
    QFETCH(int, new_lines);
    QFETCH(int, kinds);
    QRandomGenerator random(old_lines + new_lines + kinds);
    const std::vector<int> old_ids = random_ids(random, old_lines, kinds);
    const std::vector<int> new_ids = random_ids(random, new_lines, kinds);
    const QString old_text = text_of(old_ids);
    const QString new_text = text_of(new_ids);
    const QString result = diff(old_text, new_text);

    // A shortest edit script changes every line outside the longest common subsequence, on both
    // sides: old + new − 2 × LCS. For example, 10 and 8 lines sharing 6 need 6 changes.
    const qsizetype fewest_changes = old_lines + new_lines - 2 * longest_common_subsequence(old_ids, new_ids);
    QVERIFY2(changed_line_count(result) > fewest_changes, "the search did not reach its cost limit");
    QVERIFY2(!ADDED_THEN_REMOVED.match(result).hasMatch(), "a removed line after an added one");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const std::optional<QString> out = patched(dir, old_text, result, error);
    QVERIFY2(out, qPrintable(error));
    // QVERIFY rather than QCOMPARE, so a failure does not print texts of thousands of lines.
    QVERIFY(*out == new_text);
}

void UnifiedDiffTest::tells_the_kind_of_a_line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("in_hunks");
    QTest::addColumn<DiffLine>("kind");
    // in_hunks tells whether a hunk header has been seen. Before one, "---" and "+++" lines are
    // file headers and any line other than a hunk header is plain, even one starting with '-'.
    // After it, a leading '-' or '+' makes a removed or added line even when it reads like a
    // header, and a leading space is plain context.
    QTest::newRow("old file") << "--- loaded: /etc/a.inf" << false << DiffLine::file_header;
    QTest::newRow("new file") << "+++ edited text box" << false << DiffLine::file_header;
    QTest::newRow("hunk") << "@@ -1,2 +1,2 @@" << false << DiffLine::hunk_header;
    QTest::newRow("next hunk") << "@@ -9 +9 @@" << true << DiffLine::hunk_header;
    QTest::newRow("removed") << "-Mode=on" << true << DiffLine::removed;
    QTest::newRow("added") << "+Mode=off" << true << DiffLine::added;
    QTest::newRow("context") << " [General]" << true << DiffLine::plain;
    QTest::newRow("removed line that looks like a header") << "--- note" << true << DiffLine::removed;
    QTest::newRow("added line that looks like a header") << "+++ note" << true << DiffLine::added;
    QTest::newRow("removed empty line") << "-" << true << DiffLine::removed;
    QTest::newRow("notice") << "注意: 読み込み時に変換した内容があります" << false << DiffLine::plain;
    QTest::newRow("blank before the headers") << "" << false << DiffLine::plain;
    QTest::newRow("sign before the first hunk") << "-x" << false << DiffLine::plain;
    QTest::newRow("no change") << "変更はありません。" << false << DiffLine::plain;
}

void UnifiedDiffTest::tells_the_kind_of_a_line()
{
    QFETCH(QString, line);
    QFETCH(bool, in_hunks);
    QFETCH(DiffLine, kind);
    QCOMPARE(diff_line_kind(line, in_hunks), kind);
}

// Lines that begin "--" or "++" in the texts look like file headers once diffed.
void UnifiedDiffTest::file_headers_come_only_before_the_first_hunk()
{
    // The removed "-- note" becomes "--- note" and the added "++ note" becomes "+++ note" in the
    // diff; only the in_hunks state tells them apart from the real headers.
    const QString result = unified_diff(QStringLiteral("-- note\nA=1\n"), QStringLiteral("++ note\nA=2\n"),
                                        QStringLiteral("old"), QStringLiteral("new"));
    QList<DiffLine> kinds;
    bool in_hunks = false;
    // SkipEmptyParts drops the empty piece after the final '\n'; in_hunks turns true at the first
    // hunk header and stays true.
    for (const QString &line : result.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        kinds << diff_line_kind(line, in_hunks);
        in_hunks = in_hunks || kinds.last() == DiffLine::hunk_header;
    }
    QCOMPARE(kinds, (QList<DiffLine>{DiffLine::file_header, DiffLine::file_header, DiffLine::hunk_header,
                                     DiffLine::removed, DiffLine::removed, DiffLine::added, DiffLine::added}));
}

QTEST_GUILESS_MAIN(UnifiedDiffTest)
#include "tst_unified_diff.moc"
