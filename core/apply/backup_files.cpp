#include "core/apply/backup_files.h"

#include "core/files/os_error.h"
#include "core/files/text_io.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QString AUTO_BACKUP_PREFIX = QStringLiteral("syncalsa_setting_auto_");
const QString AUTO_BACKUP_SUFFIX = QStringLiteral(".inf");

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd; }
    // Closing can report a failed delayed write, so the copy checks it.
    int close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }

private:
    int fd;
};

void write_all(int out, const char *data, ssize_t size, const QString &target)
{
    while (size > 0) {
        const ssize_t written = ::write(out, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw OsError(errno, target);
        data += written;
        size -= written;
    }
}

void copy_content(int in, int out, const QString &source, const QString &target)
{
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw OsError(errno, source);
        if (got == 0)
            return;
        write_all(out, buffer.data(), got, target);
    }
}

// Reads a size-then-fill attribute call, retrying when the data grows in between.
template <typename Call>
std::vector<char> read_attribute_data(Call call)
{
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> data(static_cast<size_t>(size));
        const ssize_t got = call(data.data(), data.size());
        if (got >= 0) {
            data.resize(size_t(got));
            return data;
        }
        if (errno != ERANGE)
            return {};
    }
}

// Attributes the file systems do not keep, or the user may not set (security.*), are left out.
void copy_extended_attributes(int in, int out, const QString &source, const QString &target)
{
    errno = 0;
    const std::vector<char> names =
        read_attribute_data([in](char *list, size_t size) { return ::flistxattr(in, list, size); });
    if (errno != 0 && errno != ENOTSUP)
        throw OsError(errno, source);
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char *name = names.data() + at;
        errno = 0;
        const std::vector<char> value =
            read_attribute_data([in, name](char *data, size_t size) { return ::fgetxattr(in, name, data, size); });
        if (errno == ENODATA || errno == ENOTSUP)
            continue;
        if (errno != 0)
            throw OsError(errno, source);
        if (::fsetxattr(out, name, value.data(), value.size(), 0) == 0 || errno == EPERM)
            continue;
        if (errno == ENOTSUP)
            return;
        throw OsError(errno, target);
    }
}

void copy_metadata(int in, int out, const struct stat &status, const QString &source, const QString &target)
{
    copy_extended_attributes(in, out, source, target);
    if (::fchmod(out, status.st_mode & 07777) != 0)
        throw OsError(errno, target);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(out, times) != 0)
        throw OsError(errno, target);
}

// The copy is made beside the target under a hidden name and renamed over it at the end,
// so a failed copy leaves no half-written backup that would count in the rotation.
QByteArray temporary_name_beside(const QString &target)
{
    const QFileInfo info(target);
    return QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName()) + QByteArrayLiteral(".XXXXXX");
}

void copy_into_temporary(int in, const struct stat &status, const QString &source, const QString &target,
                         QByteArray &temporary)
{
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        throw OsError(errno, target);
    try {
        copy_content(in, out.get(), source, target);
        copy_metadata(in, out.get(), status, source, target);
        if (out.close() != 0)
            throw OsError(errno, target);
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
}

} // namespace

QString backup_time_stamp(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

void copy_file_with_metadata(const QString &source, const QString &target)
{
    struct stat status = {};
    // A FIFO or device in the source's place would block the copy or never end it.
    FileDescriptor in(open_regular_file(source, status));
    QByteArray temporary = temporary_name_beside(target);
    copy_into_temporary(in.get(), status, source, target, temporary);
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw OsError(error, target);
    }
}

bool is_auto_backup_name(const QString &name)
{
    return name.size() >= AUTO_BACKUP_PREFIX.size() + AUTO_BACKUP_SUFFIX.size() && name.startsWith(AUTO_BACKUP_PREFIX)
           && name.endsWith(AUTO_BACKUP_SUFFIX);
}

namespace {

struct AutoBackupEntry
{
    std::string path; // as the file system spells it, so any name can be deleted
    struct timespec modified;
};

std::vector<std::string> matching_paths_in_listing_order(const QString &folder)
{
    const std::string folder_bytes = QFile::encodeName(folder).toStdString();
    DIR *listing = ::opendir(folder_bytes.c_str());
    if (!listing)
        throw OsError(errno, folder);
    std::vector<std::string> paths;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (is_auto_backup_name(QFile::decodeName(entry->d_name)))
            paths.push_back(folder_bytes + '/' + entry->d_name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        throw OsError(error, folder);
    return paths;
}

std::vector<AutoBackupEntry> with_modification_times(const std::vector<std::string> &paths)
{
    std::vector<AutoBackupEntry> entries;
    for (const std::string &path : paths) {
        struct stat status = {};
        if (::stat(path.c_str(), &status) != 0)
            throw OsError(errno, QFile::decodeName(path.c_str()));
        entries.push_back({path, status.st_mtim});
    }
    return entries;
}

bool is_newer(const AutoBackupEntry &a, const AutoBackupEntry &b)
{
    if (a.modified.tv_sec != b.modified.tv_sec)
        return a.modified.tv_sec > b.modified.tv_sec;
    return a.modified.tv_nsec > b.modified.tv_nsec;
}

} // namespace

void rotate_auto_backups(const QString &folder, int keep)
{
    std::vector<AutoBackupEntry> entries = with_modification_times(matching_paths_in_listing_order(folder));
    std::stable_sort(entries.begin(), entries.end(), is_newer);
    for (size_t index = size_t(std::max(keep, 0)); index < entries.size(); ++index)
        ::unlink(entries[index].path.c_str()); // a failed deletion leaves that backup in place
}
