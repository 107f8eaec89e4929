/*
 * Mounts a 64 KiB tmpfs over a fresh temporary folder so tests can make real writes fail with
 * ENOSPC or EROFS; the destructor body detaches the mount before the QTemporaryDir member removes
 * the folder.
 */
#include "support/small_file_system.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

} // namespace

SmallFileSystem::SmallFileSystem()
{
    // Stays false when the temporary folder could not be made or mount fails, as it does without
    // root.
    is_mounted =
        mount_point.isValid() && ::mount("tmpfs", native(path()).constData(), "tmpfs", 0, "size=64k,mode=0755") == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (is_mounted)
        ::umount2(native(path()).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill()
{
    const int fd = ::open(native(path() + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    ssize_t written;
    do {
        written = ::write(fd, block.constData(), size_t(block.size()));
    } while (written > 0 || (written < 0 && errno == EINTR));
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool SmallFileSystem::make_read_only()
{
    // Remounts in place, so the filler and other files stay readable.
    return ::mount("tmpfs", native(path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
}
