#pragma once

#include <QByteArray>
#include <QString>

// Text as the system reads it from files and from child processes: UTF-8 in which every
// maximal ill-formed sequence becomes one U+FFFD. A byte-order mark stays.
QString decode_utf8_lossy(const QByteArray &bytes);

// CR LF and lone CR become LF.
QString to_line_feeds(const QString &text);

// decode_utf8_lossy followed by to_line_feeds: the reading rule for settings files.
QString decode_text(const QByteArray &bytes);

// Whole-file reads and writes. Failures throw OsError with the path as given.
QByteArray read_file_bytes(const QString &path);
QString read_text_file(const QString &path);

// Truncates and rewrites in place (a missing file is created): UTF-8, no newline translation.
void write_text_file(const QString &path, const QString &text);

// Writes a new file beside the target and renames it over the target, so that a reader
// sees the old or the new content whole, never a half-written file.
void write_text_file_atomically(const QString &path, const QString &text);
