#pragma once

#include <QString>
#include <QStringList>

// Splits text into lines, each with its own ending (LF, CR, CR LF, VT, FF, U+001C..U+001E,
// U+0085, U+2028, U+2029); the last line may have none.
QStringList split_lines_keep_ends(const QString &text);

// A unified diff in the layout of POSIX diff -u with 3 lines of context; empty for equal texts.
QString unified_diff(const QString &old_text, const QString &new_text, const QString &from_name,
                     const QString &to_name);
