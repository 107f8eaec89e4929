#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// What tells one state of a file on disk from another: where it lies (device and inode),
// its size and modification time, and the SHA-256 digest of its bytes.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtime_ns = 0;
    QByteArray sha256;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

struct stat;

// The identity of a file from bytes just read whole from it and the status of the descriptor
// that they were read through.
FileIdentity identity_of_read(const QByteArray &bytes, const struct stat &status);

// The identity of the file at path, links followed, its bytes read through the guarded
// whole-file read; none when the file cannot be read.
std::optional<FileIdentity> identify_file(const QString &path);
