/*
 * Checks the failure text built from a privileged run's exit code, its output and a sentence about
 * what stayed as it was. Only pkexec's own codes 126 and 127 add a refusal sentence and the
 * what_stayed sentence before the common failure line. Other codes, including a timeout, a signal
 * and the neighbours 125 and 128, give only the failure line and the output.
 */
#include "core/host/privileged_outcome.h"

#include <QTest>

// What the dialogs say when a run through pkexec fails.
class PrivilegedOutcomeTest : public QObject
{
    Q_OBJECT

private slots:
    void words_the_failure_data();
    void words_the_failure();
};

void PrivilegedOutcomeTest::words_the_failure_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("what_stayed");
    QTest::addColumn<QString>("text");
    const QString unchanged = QStringLiteral("設定ファイルは変更されていません。");
    const QString dismissed = QStringLiteral("管理者認証がキャンセルされました。");
    const QString refused = QStringLiteral(
        "管理者として実行する権限が認められませんでした（認証の失敗、または認証エージェントがありません）。");
    // The text is laid out as the refusal sentence, then what_stayed with nothing between them, a
    // blank line, the failure line, a blank line and the output. Empty output is shown as (no
    // output).
    QTest::newRow("apply dismissed") << 126 << "" << unchanged
                                     << dismissed + unchanged + "\n\n失敗しました。\n\n(no output)";
    QTest::newRow("apply refused") << 127 << "Not authorized" << unchanged
                                   << refused + unchanged + "\n\n失敗しました。\n\nNot authorized";
    QTest::newRow("restart dismissed") << 126 << ""
                                       << "" << dismissed + "\n\n失敗しました。\n\n(no output)";
    QTest::newRow("restart refused") << 127 << "x"
                                     << "" << refused + "\n\n失敗しました。\n\nx";
    // Any other code drops what_stayed even when it is given, so the expected text starts at the
    // failure line.
    QTest::newRow("the program failed") << 1 << "cat: No such file" << unchanged
                                        << "失敗しました。\n\ncat: No such file";
    QTest::newRow("timed out") << 124 << "" << unchanged << "失敗しました。\n\n(no output)";
    QTest::newRow("ended by a signal") << -9 << ""
                                       << ""
                                       << "失敗しました。\n\n(no output)";
    QTest::newRow("just below pkexec's") << 125 << "" << unchanged << "失敗しました。\n\n(no output)";
    QTest::newRow("just above pkexec's") << 128 << "" << unchanged << "失敗しました。\n\n(no output)";
}

void PrivilegedOutcomeTest::words_the_failure()
{
    QFETCH(int, code);
    QFETCH(QString, output);
    QFETCH(QString, what_stayed);
    QFETCH(QString, text);
    QCOMPARE(privileged_failure_text(code, output, what_stayed), text);
    // The refusal sentence exists exactly for 126 and 127, so its emptiness must match the code
    // being neither of them.
    QCOMPARE(pkexec_refusal_sentence(code).isEmpty(), code != 126 && code != 127);
}

QTEST_GUILESS_MAIN(PrivilegedOutcomeTest)
#include "tst_privileged_outcome.moc"
