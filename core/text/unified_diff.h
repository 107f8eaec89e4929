#pragma once

#include <QString>

// A unified diff in the layout of POSIX diff -u with 3 lines of context; empty for equal texts.
QString unified_diff(const QString &old_text, const QString &new_text, const QString &from_name,
                     const QString &to_name);
