/*
 * Copies a file's content, permission bits, times and extended attributes into a hidden temporary
 * beside the destination and only then moves it into place, either replacing the target or taking
 * the first free numbered backup name without replacing anything. write_new_backup skips the
 * temporary and creates its file exclusively under the final name. Backup names carry a stamp that
 * backup_stamp_from_name parses back, and rotate_auto_backups lists the auto backups, reads every
 * modification time, sorts newest first and unlinks all past the kept count.
 */
#include "core/apply/backup_files.h"

#include "core/files/folder_listing.h"
#include "core/files/os_error.h"
#include "core/files/text_io.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio> // renameat2
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Shared by the name builder, the stamp pattern and the auto-backup name test, so all three agree
// on the ending.
const QString BACKUP_SUFFIX = QStringLiteral(".inf");
// Past this many backups in one second, the folder is taken to be blocked.
const int MOST_BACKUPS_IN_ONE_SECOND = 1000;

// Owns one descriptor and closes it on destruction unless it is negative; copying is disabled so
// no descriptor is closed twice.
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
        // Cleared even when close fails, so the destructor never closes the number again.
        fd = -1;
        return result;
    }

private:
    int fd;
};

// write may take fewer bytes than asked, so the loop advances by what was written; EINTR is
// retried and any other error throws naming target.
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

// Copies in 64 KiB chunks until read returns 0 at the end of the source; read errors name the
// source, write errors the target.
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
        // A null buffer asks only for the size; 0 or a failure gives an empty result, and the
        // caller tells those apart by errno.
        const ssize_t size = call(nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> data(static_cast<size_t>(size));
        const ssize_t got = call(data.data(), data.size());
        if (got >= 0) {
            data.resize(size_t(got));
            return data;
        }
        // ERANGE means the data grew between the two calls, so the size is asked again.
        if (errno != ERANGE)
            return {};
    }
}

// Attributes the file systems do not keep, or the user may not set (security.*), are left out.
void copy_extended_attributes(int in, int out, const QString &source, const QString &target)
{
    // Cleared so an empty list can be told apart: errno still 0 means no attributes, ENOTSUP a
    // file system without them, anything else a failure.
    errno = 0;
    const std::vector<char> names =
        read_attribute_data([in](char *list, size_t size) { return ::flistxattr(in, list, size); });
    if (errno != 0 && errno != ENOTSUP)
        throw OsError(errno, source);
    // The list is a run of NUL-terminated names; each step moves past one name and its NUL.
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char *name = names.data() + at;
        errno = 0;
        const std::vector<char> value =
            read_attribute_data([in, name](char *data, size_t size) { return ::fgetxattr(in, name, data, size); });
        // ENODATA: the attribute is gone since the listing, so it is skipped.
        if (errno == ENODATA || errno == ENOTSUP)
            continue;
        if (errno != 0)
            throw OsError(errno, source);
        if (::fsetxattr(out, name, value.data(), value.size(), 0) == 0 || errno == EPERM)
            continue;
        // A target file system without attributes ends the attribute copy without an error.
        if (errno == ENOTSUP)
            return;
        throw OsError(errno, target);
    }
}

void copy_metadata(int in, int out, const struct stat &status, const QString &source, const QString &target)
{
    copy_extended_attributes(in, out, source, target);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits of
    // st_mode.
    if (::fchmod(out, status.st_mode & 07777) != 0)
        throw OsError(errno, target);
    // Set last, after all writing, because writing would change the modification time; futimens
    // takes access then modification.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(out, times) != 0)
        throw OsError(errno, target);
}

// The copy is made beside the target under a hidden name and renamed over it at the end,
// so a failed copy leaves no half-written backup that would count in the rotation.
QByteArray temporary_name_beside(const QString &target)
{
    const QFileInfo info(target);
    // For "/d/x.inf" this gives "/d/.x.inf.XXXXXX", which mkostemp fills in.
    return QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName()) + QByteArrayLiteral(".XXXXXX");
}

void copy_into_temporary(int in, const struct stat &status, const QString &source, const QString &target,
                         QByteArray &temporary)
{
    // mkostemp rewrites the X's of temporary in place, which is why the caller passes it by
    // reference and later renames that same name.
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        throw OsError(errno, target);
    // Any failure removes the temporary before rethrowing; the descriptor is still closed by its
    // destructor.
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
    // Local time, so the stamp reads as the machine's clock did.
    return when.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

namespace {

// status is filled here and later supplies the mode and times the copy receives.
int open_for_reading(const QString &source, struct stat &status)
{
    // A FIFO or device in the source's place would block the copy or never end it.
    return open_regular_file(source, status);
}

// Renames `from` to `to` unless an entry stands at `to`; false when one does.
bool move_without_replacing(const QByteArray &from, const QString &to)
{
    const QByteArray to_bytes = QFile::encodeName(to);
    // RENAME_NOREPLACE fails with EEXIST when the name is taken, so the caller goes on to the next
    // sequence.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to_bytes.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // EINVAL and ENOSYS mean the flag is not supported there; only they fall through to the link
    // path.
    if (errno != EINVAL && errno != ENOSYS)
        throw OsError(errno, to);
    // File systems without that flag: a hard link is made only where no entry stands either.
    if (::link(from.constData(), to_bytes.constData()) != 0) {
        // link also refuses an existing name; after a successful link the temporary's own name is
        // unlinked, and a failure there is ignored.
        if (errno == EEXIST)
            return false;
        throw OsError(errno, to);
    }
    ::unlink(from.constData());
    return true;
}

// Calls create(path) on the backup names of folder in sequence until it takes one, which
// it reports by returning true (false: an entry stands there). Returns the name taken.
template <typename Create>
QString create_under_first_free_name(const QString &folder, const QString &prefix, const QString &stamp, Create create)
{
    QString path;
    // Tries sequences 1 to 1000 in order; path lives outside the loop so the exception names the
    // last one tried.
    for (int sequence = 1; sequence <= MOST_BACKUPS_IN_ONE_SECOND; ++sequence) {
        const QString name = backup_file_name(prefix, stamp, sequence);
        path = folder + QLatin1Char('/') + name;
        if (create(path))
            return name;
    }
    // Every name of that second is taken: reported as EEXIST.
    throw OsError(EEXIST, path);
}

bool write_file_unless_present(const QString &path, const QByteArray &content)
{
    // O_EXCL makes creation fail with EEXIST whenever any entry stands at path, which tells the
    // caller to try the next name.
    FileDescriptor out(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0 && errno == EEXIST)
        return false;
    if (out.get() < 0)
        throw OsError(errno, path);
    try {
        // A failed write or close unlinks the new file, so no partial backup stays under a backup
        // name.
        write_all(out.get(), content.constData(), content.size(), path);
        if (out.close() != 0)
            throw OsError(errno, path);
    } catch (...) {
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
    return true;
}

} // namespace

void copy_file_with_metadata(const QString &source, const QString &target)
{
    struct stat status = {};
    FileDescriptor in(open_for_reading(source, status));
    QByteArray temporary = temporary_name_beside(target);
    copy_into_temporary(in.get(), status, source, target, temporary);
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        // errno is saved first because unlink may overwrite it.
        const int error = errno;
        ::unlink(temporary.constData());
        throw OsError(error, target);
    }
}

QString backup_file_name(const QString &prefix, const QString &stamp, int sequence)
{
    // Sequence 1 gets the bare stamp, any other a suffix: prefix "p_", stamp "S", sequence 3 gives
    // "p_S_3.inf".
    const QString numbered = sequence > 1 ? QStringLiteral("%1_%2").arg(stamp, QString::number(sequence)) : stamp;
    return prefix + numbered + BACKUP_SUFFIX;
}

QString copy_to_new_backup(const QString &source, const QString &folder, const QString &prefix, const QString &stamp)
{
    struct stat status = {};
    FileDescriptor in(open_for_reading(source, status));
    // The first name serves only to place the temporary in folder; the final name is chosen after
    // the copy.
    const QString first = folder + QLatin1Char('/') + backup_file_name(prefix, stamp, 1);
    QByteArray temporary = temporary_name_beside(first);
    copy_into_temporary(in.get(), status, source, first, temporary);
    try {
        return create_under_first_free_name(folder, prefix, stamp, [&temporary](const QString &path) {
            return move_without_replacing(temporary, path);
        });
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
}

QString write_new_backup(const QString &folder, const QString &prefix, const QString &stamp, const QByteArray &content)
{
    return create_under_first_free_name(
        folder, prefix, stamp, [&content](const QString &path) { return write_file_unless_present(path, content); });
}

std::optional<BackupStamp> backup_stamp_from_name(const QString &name, const QString &prefix)
{
    // Eight digits, underscore, six digits, an optional "_N" with N of 1 to 9 digits and no
    // leading zero, then the suffix at the end; built once.
    static const QRegularExpression stamp_pattern(QStringLiteral("^([0-9]{8})_([0-9]{6})(?:_([1-9][0-9]{0,8}))?%1$")
                                                      .arg(QRegularExpression::escape(BACKUP_SUFFIX)));
    if (!name.startsWith(prefix))
        return std::nullopt;
    const QRegularExpressionMatch match = stamp_pattern.match(QStringView(name).mid(prefix.size()));
    if (!match.hasMatch())
        return std::nullopt;
    // fromString rejects stamps such as month 13 or hour 25, which the digit pattern alone lets
    // through.
    const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString sequence = match.captured(3);
    // An explicit "_1" and no suffix both give sequence 1.
    return BackupStamp{date, time, sequence.isEmpty() ? 1 : sequence.toLongLong()};
}

bool taken_before(const BackupStamp &a, const BackupStamp &b)
{
    // Tuples compare element by element, so sequence only decides within the same second.
    return std::tie(a.date, a.time, a.sequence) < std::tie(b.date, b.time, b.sequence);
}

bool is_auto_backup_name(const QString &name)
{
    // The length test keeps the prefix and the suffix from sharing characters.
    return name.size() >= AUTO_BACKUP_PREFIX.size() + BACKUP_SUFFIX.size() && name.startsWith(AUTO_BACKUP_PREFIX)
           && name.endsWith(BACKUP_SUFFIX);
}

namespace {

// taken is nullopt for a name that matches the prefix and suffix but holds no valid stamp;
// modified is filled after the listing.
struct AutoBackupEntry
{
    std::string path; // as the file system spells it, so any name can be deleted
    std::optional<BackupStamp> taken;
    struct timespec modified;
    bool just_taken;
};

std::vector<AutoBackupEntry> matching_entries_in_listing_order(const QString &folder, const QString &just_taken)
{
    // Paths are built from the raw bytes of the listing, while only the decoded name is matched.
    const std::string folder_bytes = QFile::encodeName(folder).toStdString();
    std::vector<AutoBackupEntry> entries;
    for (const QByteArray &spelled : folder_entry_names(folder)) {
        const QString name = QFile::decodeName(spelled);
        // An empty just_taken marks no entry.
        if (is_auto_backup_name(name))
            entries.push_back({folder_bytes + '/' + spelled.toStdString(),
                               backup_stamp_from_name(name, AUTO_BACKUP_PREFIX),
                               {},
                               !just_taken.isEmpty() && name == just_taken});
    }
    return entries;
}

// Every time is read before anything is deleted, so the first failure throws with the folder
// untouched; stat follows links.
void read_modification_times(std::vector<AutoBackupEntry> &entries)
{
    for (AutoBackupEntry &entry : entries) {
        struct stat status = {};
        if (::stat(entry.path.c_str(), &status) != 0)
            throw OsError(errno, QFile::decodeName(entry.path.c_str()));
        entry.modified = status.st_mtim;
    }
}

bool modified_later(const AutoBackupEntry &a, const AutoBackupEntry &b)
{
    if (a.modified.tv_sec != b.modified.tv_sec)
        return a.modified.tv_sec > b.modified.tv_sec;
    return a.modified.tv_nsec > b.modified.tv_nsec;
}

// Orders newer first: the just-taken entry, then stamped before unstamped, then the later stamp,
// then the later modification time; full ties compare false, so stable_sort keeps listing order.
bool taken_later(const AutoBackupEntry &a, const AutoBackupEntry &b)
{
    if (a.just_taken != b.just_taken)
        return a.just_taken;
    if (a.taken.has_value() != b.taken.has_value())
        return a.taken.has_value();
    // Testing both directions checks that the stamps differ before the stamp decides.
    if (a.taken && b.taken && (taken_before(*a.taken, *b.taken) || taken_before(*b.taken, *a.taken)))
        return taken_before(*b.taken, *a.taken);
    return modified_later(a, b);
}

} // namespace

void rotate_auto_backups(const QString &folder, int keep, const QString &just_taken)
{
    std::vector<AutoBackupEntry> entries = matching_entries_in_listing_order(folder, just_taken);
    read_modification_times(entries);
    std::stable_sort(entries.begin(), entries.end(), taken_later);
    const bool holds_just_taken = !entries.empty() && entries.front().just_taken;
    // Deletion starts at max(keep, 1 when the just-taken entry leads): keep 0 with it present
    // keeps only it, keep 3 deletes from the fourth entry on, and a negative keep without it
    // deletes all.
    for (size_t index = size_t(std::max(keep, holds_just_taken ? 1 : 0)); index < entries.size(); ++index)
        ::unlink(entries[index].path.c_str()); // a failed deletion leaves that backup in place
}
