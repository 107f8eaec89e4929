#pragma once

#include <QString>

// pkexec's own exit statuses: the program it was asked to run never ran.
inline constexpr int PKEXEC_DISMISSED = 126; // the authentication dialog was dismissed
inline constexpr int PKEXEC_NOT_AUTHORISED = 127; // not authorised, or no authentication agent

// One plain sentence for a pkexec status that means the administrator's step never ran;
// empty for every other status.
QString pkexec_refusal_sentence(int exit_code);

// The text of the dialog after a failed run through pkexec: for pkexec's own statuses, its
// sentence followed by what_stayed (such as "設定ファイルは変更されていません。", or empty)
// as the first line; then "失敗しました。" and the run's output.
QString privileged_failure_text(int exit_code, const QString &output, const QString &what_stayed = QString());
