#pragma once

#include <QDateTime>
#include <QString>

// "%Y%m%d_%H%M%S" in local time.
QString backup_time_stamp(const QDateTime &when = QDateTime::currentDateTime());

// Copies content, permission bits, access and modification times and extended attributes;
// follows a link at source. The target is replaced whole, so a failed copy leaves it as it
// was. Throws OsError.
void copy_file_with_metadata(const QString &source, const QString &target);

// Whether a name matches "syncalsa_setting_auto_*.inf", case-sensitively.
bool is_auto_backup_name(const QString &name);

// Keeps the newest `keep` matching entries of folder by modification time (ties in listing
// order) and deletes the rest, skipping deletions that fail. A time that cannot be read
// throws OsError before anything is deleted.
void rotate_auto_backups(const QString &folder, int keep);
