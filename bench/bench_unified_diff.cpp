#include "core/text/lines.h"
#include "core/text/unified_diff.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

constexpr int LINE_COUNT = 20000;
constexpr int RUNS = 9;
const QString SYSTEM_DIFF = QStringLiteral("/usr/bin/diff");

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

bool write_file(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The wall time of one call of run in milliseconds, or a negative number when the call failed.
template <typename Run>
double msecs_of(Run run)
{
    QElapsedTimer timer;
    timer.start();
    const bool ran = run();
    return ran ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

// One whole run of the system's diff -u, its output thrown away; it exits with 1 when the files differ.
bool run_system_diff(const QString &old_path, const QString &new_path)
{
    QProcess diff;
    diff.setStandardOutputFile(QProcess::nullDevice());
    diff.start(SYSTEM_DIFF, {QStringLiteral("-u"), old_path, new_path});
    return diff.waitForFinished(60000) && diff.exitStatus() == QProcess::NormalExit && diff.exitCode() == 1;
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

// Prints the median time of unified_diff beside that of the system's diff -u as a whole process on
// the same texts written to files. The two take turns, so that both meet the same load of the machine.
void UnifiedDiffBench::diff_20000_lines()
{
    QFETCH(QString, old_text);
    QFETCH(QString, new_text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old_path = dir.filePath(QStringLiteral("old.inf"));
    const QString new_path = dir.filePath(QStringLiteral("new.inf"));
    QVERIFY(write_file(old_path, old_text) && write_file(new_path, new_text));

    const auto ours = [&] {
        return !unified_diff(old_text, new_text, QStringLiteral("loaded: a"), QStringLiteral("edited text box"))
                    .isEmpty();
    };
    const auto system = [&] { return run_system_diff(old_path, new_path); };
    std::vector<double> ours_msecs;
    std::vector<double> system_msecs;
    for (int run = 0; run < RUNS; ++run) {
        ours_msecs.push_back(msecs_of(ours));
        system_msecs.push_back(msecs_of(system));
        QVERIFY2(ours_msecs.back() >= 0, "unified_diff found no difference");
        QVERIFY2(system_msecs.back() >= 0, qPrintable(SYSTEM_DIFF + QStringLiteral(" -u failed or found none")));
    }
    const double ours_median = median(ours_msecs);
    const double system_median = median(system_msecs);
    qInfo().noquote() << QStringLiteral("unified_diff %1 ms, %2 -u %3 ms (whole process), ratio %4")
                             .arg(ours_median, 0, 'f', 2)
                             .arg(SYSTEM_DIFF)
                             .arg(system_median, 0, 'f', 2)
                             .arg(ours_median / system_median, 0, 'f', 2);
}

QTEST_GUILESS_MAIN(UnifiedDiffBench)
#include "bench_unified_diff.moc"
