/*
 * Sorts one unified diff line into a kind for colouring. The caller tracks whether a hunk header
 * has been seen, and notices and hunk headers are tested first because they look the same
 * anywhere.
 */
#include "core/text/diff_lines.h"

DiffLine diff_line_kind(const QString &line, bool in_hunks)
{
    if (line.startsWith(QStringLiteral("注意: ")))
        return DiffLine::plain;
    if (line.startsWith(QStringLiteral("@@")))
        return DiffLine::hunk_header;
    if (!in_hunks)
        return line.startsWith(QStringLiteral("--- ")) || line.startsWith(QStringLiteral("+++ "))
                   ? DiffLine::file_header
                   : DiffLine::plain;
    if (line.startsWith(QLatin1Char('-')))
        return DiffLine::removed;
    if (line.startsWith(QLatin1Char('+')))
        return DiffLine::added;
    return DiffLine::plain;
}
