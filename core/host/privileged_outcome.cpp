/*
 * Turns a pkexec exit status and a run's output into the dialog text; statuses 126 and 127 get an
 * explanatory first line.
 */
#include "core/host/privileged_outcome.h"

QString pkexec_refusal_sentence(int exit_code)
{
    switch (exit_code) {
    case PKEXEC_DISMISSED: return QStringLiteral("管理者認証がキャンセルされました。");
    case PKEXEC_NOT_AUTHORISED:
        return QStringLiteral(
            "管理者として実行する権限が認められませんでした（認証の失敗、または認証エージェントがありません）。");
    default: return QString();
    }
}

QString privileged_failure_text(int exit_code, const QString &output, const QString &what_stayed)
{
    const QString sentence = pkexec_refusal_sentence(exit_code);
    // For 126 with empty what_stayed, the text is the cancellation sentence, a blank line, then
    // "失敗しました。".
    const QString first_line = sentence.isEmpty() ? QString() : sentence + what_stayed + QStringLiteral("\n\n");
    return first_line + QStringLiteral("失敗しました。\n\n")
           + (output.isEmpty() ? QStringLiteral("(no output)") : output);
}
