#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

enum class BackupKind {
    automatic,
    manual,
};

// One backup file, with when it was taken as its name tells.
struct BackupRecord
{
    QString path;
    BackupKind kind;
    QDateTime taken; // local time, to the second
    qint64 sequence; // among the backups of that kind taken in the same second, 1 for the first
    qint64 size; // bytes
};

// The backups of the two folders: the regular files (links followed) named
// "syncalsa_setting_auto_YYYYMMDD_HHMMSS[_N].inf" in auto_folder and
// "syncalsa_setting_manual_YYYYMMDD_HHMMSS[_N].inf" in manual_folder, the newest taken
// first by the stamp in the name and then its sequence; backups taken at the same moment
// go by path. Other entries are left out, and so is a missing folder. Throws OsError for a
// folder or an entry that cannot be read.
std::vector<BackupRecord> list_backups(const QString &auto_folder, const QString &manual_folder);

// The same for the working folders BACKUP_AUTO_DIR() and BACKUP_MANUAL_DIR().
std::vector<BackupRecord> list_backups();
