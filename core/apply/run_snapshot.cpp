/*
 * Saves text as UTF-8 in a newly created file of folder, whose name mkostemp completes, and
 * returns that file's path. A failed write or close removes the file before the error is thrown,
 * so no partial snapshot stays.
 */
#include "core/apply/run_snapshot.h"

#include "core/files/os_error.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void write_all(int fd, const QByteArray &bytes, const QString &path)
{
    // write may take only part of the bytes, so the loop resumes at done; EINTR is retried.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw OsError(errno, path);
        done += written;
    }
}

} // namespace

QString write_run_snapshot(const QString &folder, const QString &text)
{
    // mkostemp replaces the trailing X's in name in place, so name holds the real path afterwards.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/syncalsa_setting.inf.run-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw OsError(errno, folder);
    // Decoded only after mkostemp, so errors and the result name the created file.
    const QString path = QFile::decodeName(name);
    try {
        write_all(fd, text.toUtf8(), path);
    } catch (...) {
        ::close(fd);
        ::unlink(name.constData());
        throw;
    }
    // Close is checked, and errno is saved before unlink can change it.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        throw OsError(error, path);
    }
    return path;
}
