/*
 * Times one colouring pass over 20000 lines by summing, on each benchmark iteration, the number of
 * spans ini_spans returns for every line of a prebuilt list.
 */
#include "core/text/highlight_rules.h"

#include <QTest>

class HighlightRulesBench : public QObject
{
    Q_OBJECT

private slots:
    void spans_of_20000_lines();
};

// One colouring pass computes the spans of every line of the buffer.
void HighlightRulesBench::spans_of_20000_lines()
{
    // The samples cover a section, an indented comment, spaced and compact entries, an entry
    // without a value, an empty line, a line without "=" and a line with two of them.
    const QStringList samples = {
        "[Section]", "  ; a comment", "key = value", " Mode = ON ", "Log=nolog", "empty=", "", "plain words", "a=b=c"};
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << samples[i % samples.size()] + QString(i % 13, u' ');
    qsizetype span_count = 0;
    QBENCHMARK {
        span_count = 0;
        for (const QString &line : lines)
            span_count += ini_spans(line).size();
    }
    QVERIFY(span_count > 0);
}

QTEST_GUILESS_MAIN(HighlightRulesBench)
#include "bench_highlight_rules.moc"
