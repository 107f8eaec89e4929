/*
 * Table test for three line splitters that must agree on where lines end: split_lines_keep_ends
 * keeps each line's break, split_lines drops it, and split_line_views_keep_ends gives views that
 * must read the same as the kept-end strings. Every kind of break runs through the same shape of
 * "a", break, "bc", break. Further rows pin how breaks pair up, what happens at the end of a text
 * and which characters are not breaks.
 */
#include "core/text/lines.h"

#include <QTest>

class LinesTest : public QObject
{
    Q_OBJECT

private slots:
    void splits_at_every_line_break_data();
    void splits_at_every_line_break();
};

void LinesTest::splits_at_every_line_break_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines_with_breaks");
    QTest::addColumn<QStringList>("lines");
    const QList<QPair<const char *, QString>> breaks = {{"line feed", "\n"},
                                                        {"carriage return", "\r"},
                                                        {"cr lf", "\r\n"},
                                                        {"vertical tab", "\v"},
                                                        {"form feed", "\f"},
                                                        {"U+001C", "\u001C"},
                                                        {"U+001D", "\u001D"},
                                                        {"U+001E", "\u001E"},
                                                        {"next line", "\u0085"},
                                                        {"line separator", "\u2028"},
                                                        {"paragraph separator", "\u2029"}};
    // For CR LF, "a\r\nbc\r\n" gives two lines, so the pair is one break; a break at the very end
    // opens no empty last line.
    for (const auto &[name, end] : breaks)
        QTest::newRow(name) << QStringLiteral("a") + end + QStringLiteral("bc") + end
                            << QStringList{QStringLiteral("a") + end, QStringLiteral("bc") + end}
                            << QStringList{"a", "bc"};
    // Only CR followed by LF pairs up; LF followed by CR is two breaks with an empty line between.
    QTest::newRow("lf cr is two breaks") << QStringLiteral("a\n\rb") << QStringList{"a\n", "\r", "b"}
                                         << QStringList{"a", "", "b"};
    // The first CR stands alone because the next character is another CR, and the following CR LF
    // then forms one break.
    QTest::newRow("cr cr lf") << QStringLiteral("a\r\r\n") << QStringList{"a\r", "\r\n"} << QStringList{"a", ""};
    QTest::newRow("blank lines") << QStringLiteral("\n\n") << QStringList{"\n", "\n"} << QStringList{"", ""};
    QTest::newRow("last line without break")
        << QStringLiteral("a\nb") << QStringList{"a\n", "b"} << QStringList{"a", "b"};
    QTest::newRow("cr at the very end") << QStringLiteral("a\r") << QStringList{"a\r"} << QStringList{"a"};
    // An empty text gives no lines at all rather than one empty line.
    QTest::newRow("empty") << QString() << QStringList{} << QStringList{};
    // U+001F, tab and no-break space count as blanks elsewhere, but they do not break lines.
    QTest::newRow("unit separator, tab and no-break space stay inside")
        << QStringLiteral("a\u001Fb\tc\u00A0d") << QStringList{"a\u001Fb\tc\u00A0d"}
        << QStringList{"a\u001Fb\tc\u00A0d"};
}

void LinesTest::splits_at_every_line_break()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines_with_breaks);
    QFETCH(QStringList, lines);
    QCOMPARE(split_lines_keep_ends(text), lines_with_breaks);
    QCOMPARE(split_lines(text), lines);
    QStringList viewed_lines;
    // Views are turned into strings so that they compare with the same list as the kept-end split.
    for (const QStringView line : split_line_views_keep_ends(text))
        viewed_lines.append(line.toString());
    QCOMPARE(viewed_lines, lines_with_breaks);
}

QTEST_GUILESS_MAIN(LinesTest)
#include "tst_lines.moc"
