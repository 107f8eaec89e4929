/*
 * Table tests for ini_spans, which splits one line into tagged spans given by start and end
 * offsets: key, equal sign, value, empty marker, enable and disable words, section and comment.
 * describe joins the spans into one string, so each row states the whole expected list in order
 * and a failure prints readably. tags_lines covers line shapes and unusual characters.
 * treats_separators_as_white_space runs three fixed line shapes with each separator character in
 * turn.
 */
#include "core/text/highlight_rules.h"

#include <QTest>

namespace {

// "ini_key 0-3 ini_equal 3-4": readable in a failure message, and checks the tag names too.
QString describe(const QList<IniSpan> &spans)
{
    // ini_tag_name is run on every span, so the tag names are checked too; no spans gives an empty
    // string, which matches the QString() rows.
    QStringList parts;
    for (const IniSpan &span : spans)
        parts << QStringLiteral("%1 %2-%3").arg(ini_tag_name(span.tag)).arg(span.start).arg(span.end);
    return parts.join(u' ');
}

} // namespace

class HighlightRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void tags_lines_data();
    void tags_lines();
    void treats_separators_as_white_space_data();
    void treats_separators_as_white_space();
};

void HighlightRulesTest::tags_lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spans");
    QTest::newRow("indented comment") << QStringLiteral("  ; note") << QStringLiteral("ini_comment 0-8");
    QTest::newRow("section") << QStringLiteral("[Global]") << QStringLiteral("ini_section 0-8");
    // An unclosed bracket gives no span at all, not even a key or a value.
    QTest::newRow("unclosed section") << QStringLiteral("[Global") << QString();
    QTest::newRow("section holding =") << QStringLiteral("[a=b]") << QStringLiteral("ini_section 0-5");
    // A section span includes the blanks around the brackets: 0-5 covers the whole line.
    QTest::newRow("padded section") << QStringLiteral(" [S]\t") << QStringLiteral("ini_section 0-5");
    QTest::newRow("empty brackets") << QStringLiteral("[]") << QStringLiteral("ini_section 0-2");
    QTest::newRow("lone bracket") << QStringLiteral("[") << QString();
    QTest::newRow("hash comment holding =") << QStringLiteral("# a = b") << QStringLiteral("ini_comment 0-7");
    QTest::newRow("semicolon comment with brackets") << QStringLiteral(";[x]=1 ") << QStringLiteral("ini_comment 0-7");
    // The empty marker shares the equal sign's range 3-4 instead of taking a zero-width span after
    // it.
    QTest::newRow("key with nothing after =")
        << QStringLiteral("key=") << QStringLiteral("ini_key 0-3 ini_equal 3-4 ini_empty 3-4");
    // Blanks after the equal sign count as a value, so no empty marker appears.
    QTest::newRow("key with blanks after =")
        << QStringLiteral("key=   ") << QStringLiteral("ini_key 0-3 ini_equal 3-4 ini_value 4-7");
    QTest::newRow("no key") << QStringLiteral("=value") << QStringLiteral("ini_equal 0-1 ini_value 1-6");
    QTest::newRow("blank key") << QStringLiteral("  =") << QStringLiteral("ini_equal 2-3 ini_empty 2-3");
    // The value runs from after the equal sign to the line end, 7-11, blanks included, while the
    // enable word covers only the trimmed "ON" at 8-10.
    QTest::newRow("padded ON") << QStringLiteral(" Mode = ON ")
                               << QStringLiteral("ini_key 1-5 ini_equal 6-7 ini_value 7-11 ini_enable 8-10");
    QTest::newRow("nolog") << QStringLiteral("Log=nolog")
                           << QStringLiteral("ini_key 0-3 ini_equal 3-4 ini_value 4-9 ini_disable 4-9");
    QTest::newRow("NoLog mixed case") << QStringLiteral("Log=NoLog")
                                      << QStringLiteral("ini_key 0-3 ini_equal 3-4 ini_value 4-9 ini_disable 4-9");
    // The whole trimmed value must be a known word, so "off ; quiet" gets no disable tag; a
    // semicolon inside a value does not start a comment.
    QTest::newRow("value with trailing comment")
        << QStringLiteral("Log = off ; quiet") << QStringLiteral("ini_key 0-3 ini_equal 4-5 ini_value 5-17");
    QTest::newRow("only first = counts") << QStringLiteral("a=b=c")
                                         << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-5");
    QTest::newRow("TRUE") << QStringLiteral("x=TRUE")
                          << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-6 ini_enable 2-6");
    QTest::newRow("Enabled") << QStringLiteral("x=Enabled")
                             << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-9 ini_enable 2-9");
    QTest::newRow("Disabled") << QStringLiteral("x=\tDisabled")
                              << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-11 ini_disable 3-11");
    QTest::newRow("false") << QStringLiteral("x=false")
                           << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-7 ini_disable 2-7");
    QTest::newRow("near word") << QStringLiteral("x=offf") << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-6");
    QTest::newRow("word split by blank") << QStringLiteral("x=o n")
                                         << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-5");
    // "falſe" is not matched, so the long s is not folded to s when words are compared.
    QTest::newRow("long s is not s") << QStringLiteral("x=falſe")
                                     << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-7");
    QTest::newRow("white space only") << QStringLiteral(" \t ") << QString();
    QTest::newRow("empty line") << QString() << QString();
    QTest::newRow("plain text") << QStringLiteral("just words") << QString();
    // The full-width space counts as blank before the semicolon, and the comment span still starts
    // at column 0.
    QTest::newRow("full-width space before ;") << QStringLiteral("\u3000;全角") << QStringLiteral("ini_comment 0-4");
    // The byte-order mark is not blank, so it stands before the bracket and the line is not a
    // section.
    QTest::newRow("byte-order mark is no white space") << QStringLiteral("\uFEFF[General]") << QString();
    // Before a key, the byte-order mark becomes part of the key: 0-2.
    QTest::newRow("byte-order mark before a key")
        << QStringLiteral("\uFEFFk=1") << QStringLiteral("ini_key 0-2 ini_equal 2-3 ini_value 3-4");
    // Inside a value it keeps "on" from matching, so no enable tag is added.
    QTest::newRow("byte-order mark inside a value")
        << QStringLiteral("k=\uFEFFon") << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-5");
    QTest::newRow("zero-width space is no white space") << QStringLiteral("\u200B;x") << QString();
    QTest::newRow("Mongolian vowel separator is no white space") << QStringLiteral("\u180E#x") << QString();
    QTest::newRow("no-break spaces") << QStringLiteral("\u00A0key\u00A0=\u00A0on\u00A0")
                                     << QStringLiteral("ini_key 1-4 ini_equal 5-6 ini_value 6-10 ini_enable 7-9");
    QTest::newRow("carriage return inside")
        << QStringLiteral("a=on\r") << QStringLiteral("ini_key 0-1 ini_equal 1-2 ini_value 2-5 ini_enable 2-4");
}

void HighlightRulesTest::tags_lines()
{
    QFETCH(QString, line);
    QFETCH(QString, spans);
    QCOMPARE(describe(ini_spans(line)), spans);
}

// Every White_Space character and U+001C..U+001F, each placed where it decides the outcome:
// before a comment mark and around a key and a word.
void HighlightRulesTest::treats_separators_as_white_space_data()
{
    QTest::addColumn<char16_t>("space");
    // 29 code points, U+000A and U+000D among them: inside a single line passed to ini_spans these
    // count as blanks too.
    const char16_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
                               0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                               0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char16_t c : spaces)
        QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0')))) << c;
}

void HighlightRulesTest::treats_separators_as_white_space()
{
    QFETCH(char16_t, space);
    const QString s(QChar{space});
    QCOMPARE(describe(ini_spans(s + u';')), QStringLiteral("ini_comment 0-2"));
    // With s as one separator the line reads s k s = s O f f s, giving key 1-2, equal sign 3-4,
    // value 4-9 and the disable word 5-8.
    QCOMPARE(describe(ini_spans(s + QStringLiteral("k") + s + QStringLiteral("=") + s + QStringLiteral("Off") + s)),
             QStringLiteral("ini_key 1-2 ini_equal 3-4 ini_value 4-9 ini_disable 5-8"));
    // A line of one separator and nothing else gives no spans.
    QCOMPARE(describe(ini_spans(s)), QString());
}

QTEST_GUILESS_MAIN(HighlightRulesTest)
#include "tst_highlight_rules.moc"
