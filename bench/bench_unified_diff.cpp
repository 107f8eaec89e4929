#include "core/text/lines.h"
#include "core/text/unified_diff.h"

#include <QTest>

namespace {

constexpr int LINE_COUNT = 20000;

// An INI-like text with blank lines and repeated section headers, as real settings files have.
QString settings_text(int line_count)
{
    QString text;
    for (int i = 0; i < line_count; ++i) {
        if (i % 25 == 0)
            text += QStringLiteral("[Section]\n");
        else if (i % 25 == 24)
            text += u'\n';
        else
            text += QStringLiteral("key%1 = value %2\n").arg(i).arg(i % 7);
    }
    return text;
}

// Changes every step-th line: one replacement, one deletion or one insertion in turn.
QString edited_every(const QString &text, int step)
{
    QStringList lines = split_lines_keep_ends(text);
    for (qsizetype i = lines.size() - 1 - step / 2; i >= 0; i -= step) {
        switch ((i / step) % 3) {
        case 0: lines[i] = QStringLiteral("changed %1\n").arg(i); break;
        case 1: lines.removeAt(i); break;
        default: lines.insert(i, QStringLiteral("inserted %1\n").arg(i)); break;
        }
    }
    return lines.join(QString());
}

} // namespace

class UnifiedDiffBench : public QObject
{
    Q_OBJECT

private slots:
    void diff_20000_lines_data();
    void diff_20000_lines();
};

void UnifiedDiffBench::diff_20000_lines_data()
{
    const QString old_text = settings_text(LINE_COUNT);
    QTest::addColumn<QString>("old_text");
    QTest::addColumn<QString>("new_text");
    QTest::newRow("1% of lines changed") << old_text << edited_every(old_text, 100);
    QTest::newRow("10% of lines changed") << old_text << edited_every(old_text, 10);
    QTest::newRow("one line changed") << old_text << edited_every(old_text, LINE_COUNT);
    QTest::newRow("every line replaced") << old_text << settings_text(LINE_COUNT).replace(u'=', u':');
}

void UnifiedDiffBench::diff_20000_lines()
{
    QFETCH(QString, old_text);
    QFETCH(QString, new_text);
    QString result;
    QBENCHMARK {
        result = unified_diff(old_text, new_text, QStringLiteral("loaded: a"), QStringLiteral("edited text box"));
    }
    QVERIFY(!result.isEmpty());
}

QTEST_GUILESS_MAIN(UnifiedDiffBench)
#include "bench_unified_diff.moc"
