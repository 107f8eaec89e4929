#include "core/apply/backup_list.h"

#include "core/apply/backup_files.h"
#include "core/files/folder_listing.h"
#include "core/files/os_error.h"
#include "core/files/paths.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

// A backup with the stamp of its name, which orders it even where the local clock has no
// such time (a daylight-saving gap).
struct FoundBackup
{
    BackupStamp stamp;
    BackupRecord record;
};

// The names in folder; none when the folder does not exist.
std::vector<QByteArray> entry_names(const QString &folder)
{
    try {
        return folder_entry_names(folder);
    } catch (const OsError &failure) {
        if (failure.error_number() == ENOENT)
            return {};
        throw;
    }
}

// Adds the backups of one folder. An entry that went away since the listing, or a link
// that leads nowhere, is no backup.
void add_backups_of(const QString &folder, const QString &prefix, BackupKind kind, std::vector<FoundBackup> &found)
{
    const QByteArray folder_bytes = QFile::encodeName(folder);
    for (const QByteArray &spelled : entry_names(folder)) {
        const QString name = QFile::decodeName(spelled);
        const std::optional<BackupStamp> stamp = backup_stamp_from_name(name, prefix);
        if (!stamp)
            continue;
        const QString path = join_path(folder, name);
        struct stat status = {};
        if (::stat((folder_bytes + '/' + spelled).constData(), &status) != 0) {
            if (errno == ENOENT || errno == ELOOP)
                continue;
            throw OsError(errno, path);
        }
        if (S_ISREG(status.st_mode))
            found.push_back(
                {*stamp, {path, kind, QDateTime(stamp->date, stamp->time), stamp->sequence, qint64(status.st_size)}});
    }
}

bool listed_before(const FoundBackup &a, const FoundBackup &b)
{
    if (taken_before(b.stamp, a.stamp))
        return true;
    if (taken_before(a.stamp, b.stamp))
        return false;
    return a.record.path < b.record.path;
}

} // namespace

std::vector<BackupRecord> list_backups(const QString &auto_folder, const QString &manual_folder)
{
    std::vector<FoundBackup> found;
    add_backups_of(auto_folder, AUTO_BACKUP_PREFIX, BackupKind::automatic, found);
    add_backups_of(manual_folder, MANUAL_BACKUP_PREFIX, BackupKind::manual, found);
    std::sort(found.begin(), found.end(), listed_before);
    std::vector<BackupRecord> records;
    records.reserve(found.size());
    for (FoundBackup &backup : found)
        records.push_back(std::move(backup.record));
    return records;
}

std::vector<BackupRecord> list_backups() { return list_backups(BACKUP_AUTO_DIR(), BACKUP_MANUAL_DIR()); }
