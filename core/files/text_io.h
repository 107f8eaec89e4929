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

struct stat;

// The largest file a whole-file read accepts; a settings file is a few kilobytes.
inline constexpr qint64 MAX_SETTINGS_FILE_BYTES = 16 * 1024 * 1024;

// Opens a regular file (links followed) for reading, never waiting on a FIFO or device, and
// fills in its status. Throws OsError with the path as given: EISDIR for a folder,
// not_a_regular_file for a FIFO, socket or device.
int open_regular_file(const QString &path, struct stat &status);

// Whole-file reads and writes. Failures throw OsError with the path as given. A read takes
// only a regular file of at most limit bytes (EFBIG beyond, also for a file that grows past
// it while read); status, when given, receives the status of the file read.
QByteArray read_file_bytes(const QString &path, qint64 limit = MAX_SETTINGS_FILE_BYTES, struct stat *status = nullptr);
QString read_text_file(const QString &path);

// Truncates and rewrites in place (a missing file is created): UTF-8, no newline translation.
void write_text_file(const QString &path, const QString &text);

// Writes a new file beside the target and renames it over the target, so that a reader
// sees the old or the new content whole, never a half-written file. A failure removes the
// new file and leaves the target as it was.
void write_text_file_atomically(const QString &path, const QString &text);

// The same for a file that may be a symbolic link to one kept elsewhere: the link chain is
// followed, and the new file is written beside the file it ends at, takes that file's
// permission bits and is renamed over it, so the link stays a link.
void write_file_atomically_through_links(const QString &path, const QByteArray &bytes);
