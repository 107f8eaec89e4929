/*
 * Reads a settings file once and derives its text, reading loss and identity all from those bytes
 * and the status of the descriptor they came through.
 */
#include "core/files/settings_file_read.h"

#include "core/files/text_io.h"

#include <sys/stat.h>

SettingsFileRead read_settings_file(const QString &path)
{
    struct stat status = {};
    const QByteArray bytes = read_file_bytes(path, MAX_SETTINGS_FILE_BYTES, &status);
    const QString decoded = decode_utf8_lossy(bytes);
    return {to_line_feeds(decoded), reading_loss(bytes, decoded), identity_of_read(bytes, status)};
}
