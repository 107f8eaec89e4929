#include "core/files/file_identity.h"

#include "core/files/text_io.h"

#include <QCryptographicHash>

#include <sys/stat.h>

FileIdentity identity_of_read(const QByteArray &bytes, const struct stat &status)
{
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                        qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

std::optional<FileIdentity> identify_file(const QString &path)
{
    struct stat status = {};
    QByteArray bytes;
    try {
        // The status comes from the descriptor read, so it describes the same file as the digest.
        bytes = read_file_bytes(path, MAX_SETTINGS_FILE_BYTES, &status);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return identity_of_read(bytes, status);
}
