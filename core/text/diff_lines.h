#pragma once

#include <QString>

enum class DiffLine {
    plain, // context, notices and anything else
    file_header, // "--- old" or "+++ new"
    hunk_header, // "@@ -1,2 +1,2 @@"
    removed,
    added,
};

// The kind of one line of a unified diff as unified_diff writes it. in_hunks tells whether
// a hunk header stood above the line: the file headers come only before the first hunk, so
// within hunks "--- x" is a removed line "-- x". A notice above the diff ("注意: ...") is plain.
DiffLine diff_line_kind(const QString &line, bool in_hunks);
