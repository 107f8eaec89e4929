#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

inline const QString AUTO_BACKUP_PREFIX = QStringLiteral("syncalsa_setting_auto_");
inline const QString MANUAL_BACKUP_PREFIX = QStringLiteral("syncalsa_setting_manual_");

// "%Y%m%d_%H%M%S" in local time.
QString backup_time_stamp(const QDateTime &when = QDateTime::currentDateTime());

// Copies content, permission bits, access and modification times and extended attributes;
// follows a link at source. The target is replaced whole, so a failed copy leaves it as it
// was. Throws OsError.
void copy_file_with_metadata(const QString &source, const QString &target);

// "{prefix}{stamp}.inf" for the first backup of a second, "{prefix}{stamp}_{sequence}.inf"
// for the later ones (sequence 2, 3, ...).
QString backup_file_name(const QString &prefix, const QString &stamp, int sequence);

// Copies source as copy_file_with_metadata does into a new file of folder, under the
// backup_file_name with the lowest sequence that is free. The name is taken without
// replacing any entry, so two writers in the same second get two files. Returns the name.
// Throws OsError.
QString copy_to_new_backup(const QString &source, const QString &folder, const QString &prefix, const QString &stamp);

// Writes content into a new file of folder named as copy_to_new_backup names it, with the
// mode of any new file (0666 less the umask). Returns the name. Throws OsError.
QString write_new_backup(const QString &folder, const QString &prefix, const QString &stamp, const QByteArray &content);

// When a backup was taken, as its name "{prefix}YYYYMMDD_HHMMSS[_N].inf" tells: the stamp's
// local date and time and the sequence N within that second (1 without one).
struct BackupStamp
{
    QDate date;
    QTime time;
    qint64 sequence = 1;
};

// The stamp of a backup name of that prefix; nullopt for any other name, and for a stamp
// that is no real date and time.
std::optional<BackupStamp> backup_stamp_from_name(const QString &name, const QString &prefix);

// Whether a was taken before b: by date, then time of day, then sequence.
bool taken_before(const BackupStamp &a, const BackupStamp &b);

// Whether a name matches "syncalsa_setting_auto_*.inf", case-sensitively.
bool is_auto_backup_name(const QString &name);

// Keeps the newest `keep` matching entries of folder by when they were taken and deletes
// the rest, skipping deletions that fail. The time taken is the stamp in the name
// "syncalsa_setting_auto_YYYYMMDD_HHMMSS[_N].inf", then its sequence N (1 without one);
// a matching name without a valid stamp counts as older than every stamped one. Ties,
// and the order among unstamped names, go by modification time, then listing order. The
// entry named just_taken counts as the newest, whatever its stamp, so it is always kept
// (none when empty; kept even when keep is 0). A time that cannot
// be read throws OsError before anything is deleted.
void rotate_auto_backups(const QString &folder, int keep, const QString &just_taken);
