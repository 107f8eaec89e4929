/*
 * Checks split_shell_words against a table of command lines in two ways: the function's words must
 * match the expected list, and so must the words a real bash makes of the same line through
 * bash_words. That keeps every row in agreement with the shell, not just with the function. A
 * separate test pins the one intended difference from bash, a word-initial "#". A second table
 * lists lines the function must refuse by returning an empty optional. Each _data slot feeds rows
 * to the slot of the same name through QFETCH.
 */
#include "core/host/shell_words.h"

#include <QProcess>
#include <QTest>

// The words that bash itself makes of a command line, so the splitter is checked against
// the shell rather than against our own reading of the rules.
static QStringList bash_words(const QString &line)
{
    QProcess bash;
    // A leading fixed word keeps printf from printing one empty word for an empty line.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' start ") + line});
    // A missing bash, a run past 10 s or a non-zero exit gives a sentinel word that matches no
    // expected list, so the comparison fails instead of passing.
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
        return {QStringLiteral("<bash failed>")};
    // NUL is the separator because a word can hold blanks and quotes but never NUL. Output
    // "start\0a\0" splits into ["start","a",""]; removeLast drops the empty tail, removeFirst
    // drops "start", and ["a"] is left.
    QStringList words = QString::fromUtf8(bash.readAllStandardOutput()).split(QChar(0));
    words.removeLast();
    words.removeFirst();
    return words;
}

class ShellWordsTest : public QObject
{
    Q_OBJECT

private slots:
    void splits_like_bash_data();
    void splits_like_bash();
    void hash_is_an_ordinary_character();
    void rejects_unfinished_lines_data();
    void rejects_unfinished_lines();
};

void ShellWordsTest::splits_like_bash_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    // An empty line must give no words at all, not one empty word; only the fixed "start" word
    // comes back from bash here.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("blanks only") << QStringLiteral(" \t ") << QStringList();
    QTest::newRow("blanks and tabs") << QStringLiteral("\ta  b\t c ") << QStringList{"a", "b", "c"};
    // Inside single quotes the backslash and double quotes are kept as written.
    QTest::newRow("single quotes literal") << QStringLiteral("'a b' '\\n\"x\"'") << QStringList{"a b", "\\n\"x\""};
    QTest::newRow("double quotes group") << QStringLiteral("\"a b\" c") << QStringList{"a b", "c"};
    QTest::newRow("escaped quote in double quotes") << QStringLiteral("\"a\\\"b\"") << QStringList{"a\"b"};
    QTest::newRow("escaped backslash in double quotes") << QStringLiteral("\"a\\\\b\"") << QStringList{"a\\b"};
    QTest::newRow("other backslash in double quotes stays")
        << QStringLiteral("\"a\\nb\\'c\"") << QStringList{"a\\nb\\'c"};
    QTest::newRow("backslash escapes a blank") << QStringLiteral("a\\ b c") << QStringList{"a b", "c"};
    QTest::newRow("backslash escapes quotes") << QStringLiteral("a\\'b\\\"c") << QStringList{"a'b\"c"};
    QTest::newRow("backslash before a letter") << QStringLiteral("\\a\\\\b") << QStringList{"a\\b"};
    QTest::newRow("parts joined into one word") << QStringLiteral("a'b c'\"d e\"f") << QStringList{"ab cd ef"};
    // Empty quotes still make a word, which is how "" differs from no argument.
    QTest::newRow("empty quotes make a word") << QStringLiteral("'' x \"\"") << QStringList{"", "x", ""};
    QTest::newRow("quotes inside the other kind")
        << QStringLiteral("\"it's\" 'say \"hi\"'") << QStringList{"it's", "say \"hi\""};
    QTest::newRow("unit prefixes untouched") << QStringLiteral("-/usr/bin/host --config=/etc/h/a.inf")
                                             << QStringList{"-/usr/bin/host", "--config=/etc/h/a.inf"};
    QTest::newRow("non-ascii") << QStringLiteral("'設定 ファイル' é") << QStringList{"設定 ファイル", "é"};
}

void ShellWordsTest::splits_like_bash()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    const std::optional<QStringList> words = split_shell_words(line);
    QVERIFY(words.has_value());
    QCOMPARE(*words, expected);
    // The same row must also hold for bash, so a wrong expected list fails here rather than
    // quietly testing the function against itself.
    QCOMPARE(bash_words(line), expected);
}

// bash would start a comment at a word-initial "#"; unit command lines do not.
void ShellWordsTest::hash_is_an_ordinary_character()
{
    // Not compared with bash, which would drop everything from #c on as a comment.
    const std::optional<QStringList> words = split_shell_words(QStringLiteral("a#b #c '#d'"));
    QVERIFY(words.has_value());
    QCOMPARE(*words, (QStringList{"a#b", "#c", "#d"}));
}

void ShellWordsTest::rejects_unfinished_lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("open double quote") << QStringLiteral("/bin/host \"-c /etc/a");
    QTest::newRow("open single quote") << QStringLiteral("/bin/host 'x");
    // The escaped quote is literal, so the string is still open at the end of the line.
    QTest::newRow("escaped closing quote") << QStringLiteral("\"a\\\"");
    QTest::newRow("trailing backslash") << QStringLiteral("/bin/host \\");
    // A backslash is literal in single quotes, so the second ' closes the quote, b is plain, and
    // the last ' opens a quote that never closes.
    QTest::newRow("single quote cannot escape") << QStringLiteral("'a\\'b'");
}

void ShellWordsTest::rejects_unfinished_lines()
{
    QFETCH(QString, line);
    // A refused line yields no value at all, never the words found so far.
    QVERIFY(!split_shell_words(line).has_value());
}

QTEST_GUILESS_MAIN(ShellWordsTest)
#include "tst_shell_words.moc"
