#pragma once

#include <QStringList>
#include <optional>

// Splits a command line into words by POSIX shell rules (quotes and backslashes, no
// expansion). No value when a quote is left open or a backslash ends the text.
std::optional<QStringList> split_shell_words(const QString &text);
