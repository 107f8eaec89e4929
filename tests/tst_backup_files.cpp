/*
 * Tests the backup helpers: time-stamp formatting, matching of automatic backup names, copying a
 * file with its content, mode, times and user extended attributes, making a backup under the first
 * free sequence name for a second, and rotating a folder of automatic backups down to a kept
 * count. Each test builds files in a fresh TestEnvironment, sets modes and times with POSIX calls,
 * runs one helper, then compares the folder's sorted entries with what should remain. Each _data
 * method adds columns and rows that its test method fetches by column name. The helpers in the
 * anonymous namespace wrap stat, utimensat, readdir and umask so tests can compare nanosecond
 * times and raw listing order.
 */
#include "core/apply/backup_files.h"
#include "core/files/os_error.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Follows links, as stat does. A failure ends the whole run through qFatal, because a setup step
// that fails leaves nothing to compare.
struct stat status_of(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return status;
}

void set_times(const QString &path, timespec accessed, timespec modified)
{
    // utimensat takes the access time first, then the modification time. AT_FDCWD resolves a
    // relative path from the working folder, and flags 0 means a link at the path is followed, so
    // the linked file's times change.
    const timespec times[2] = {accessed, modified};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        qFatal("cannot set times of %s", qPrintable(path));
}

void set_mtime(const QString &path, time_t seconds, long nanoseconds = 0)
{
    // The access time gets the same whole second with no nanoseconds; only the modification time
    // carries nanoseconds. For example, set_mtime(p, 1000) sets both times to 1000 s and 0 ns.
    set_times(path, {seconds, 0}, {seconds, nanoseconds});
}

// timespec has no operator==, and both fields are compared so that a copy keeping only whole
// seconds fails.
bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

QStringList sorted_entries(const QString &folder)
{
    // Hidden and System make dot-files, FIFOs and broken links show up, so a leftover hidden
    // temporary file or a dangling link would spoil the comparison.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorting makes comparisons independent of the order in which the file system lists names.
    names.sort();
    return names;
}

// The names of the folder in the order that the file system lists them.
QStringList listing_order(const QString &folder)
{
    QStringList names;
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    // If opendir failed, the loop ends at once and the list stays empty. readdir gives the raw
    // directory order, unsorted.
    while (const dirent *entry = listing ? ::readdir(listing) : nullptr)
        names << QFile::decodeName(entry->d_name);
    if (listing)
        ::closedir(listing);
    // readdir also returns the "." and ".." entries, which are never backups.
    names.removeAll(QStringLiteral("."));
    names.removeAll(QStringLiteral(".."));
    return names;
}

QString auto_name(int number)
{
    // Pads to three digits: 7 gives "syncalsa_setting_auto_007.inf" and 12 gives
    // "syncalsa_setting_auto_012.inf". Numbers of 1000 or more simply get more digits.
    return QStringLiteral("syncalsa_setting_auto_%1.inf").arg(number, 3, 10, QLatin1Char('0'));
}

// Names close to the automatic pattern that must neither match nor be counted or deleted by
// rotation: a suffix or prefix in another case, an extra suffix, another prefix, and a prefix
// without its closing underscore.
const QStringList NON_MATCHING_NAMES = {
    QStringLiteral("syncalsa_setting_auto_1.INF"),     QStringLiteral("Syncalsa_setting_auto_1.inf"),
    QStringLiteral("syncalsa_setting_auto_1.inf.bak"), QStringLiteral("syncalsa_setting_manual_1.inf"),
    QStringLiteral("syncalsa_setting_auto.inf"),       QStringLiteral("notes.txt"),
};

// Puts any text between the automatic prefix and ".inf", so tests can build stamped, badly stamped
// and unstamped names alike.
QString stamped_name(const QString &stamp) { return AUTO_BACKUP_PREFIX + stamp + QStringLiteral(".inf"); }

// Makes a backup the way the window makes one of each kind: a copy of a file, or given bytes.
QString new_backup(const QString &writer, const QString &source, const QString &folder, const QString &stamp)
{
    // The "copy" writer copies the file with its metadata under the automatic prefix. Any other
    // writer reads the bytes and writes them under the manual prefix, so that file's mode comes
    // from the umask, not from the source.
    if (writer == QStringLiteral("copy"))
        return copy_to_new_backup(source, folder, AUTO_BACKUP_PREFIX, stamp);
    return write_new_backup(folder, MANUAL_BACKUP_PREFIX, stamp, read_bytes(source));
}

QString prefix_of(const QString &writer)
{
    // This must pick the same prefix as new_backup, or the names a test predicts would not match
    // the names it gets.
    return writer == QStringLiteral("copy") ? AUTO_BACKUP_PREFIX : MANUAL_BACKUP_PREFIX;
}

mode_t current_umask()
{
    // The mask can only be read by setting it, so it is put back at once and files made later get
    // the usual mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

// Qt Test runs each private slot as a test function, and a slot ending in _data supplies rows to
// the slot of the same name without that ending.
class BackupFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void formats_time_stamp_data();
    void formats_time_stamp();
    void matches_auto_backup_names_data();
    void matches_auto_backup_names();
    void copy_keeps_content_mode_and_times_data();
    void copy_keeps_content_mode_and_times();
    void copy_keeps_user_extended_attribute();
    void copy_failure_names_the_path_and_leaves_nothing_data();
    void copy_failure_names_the_path_and_leaves_nothing();
    void copy_refuses_a_fifo_at_once();
    void rotation_keeps_newest_data();
    void rotation_keeps_newest();
    void rotation_counts_entries_it_cannot_delete();
    void rotation_ties_keep_listing_order();
    void rotation_orders_by_nanoseconds();
    void rotation_with_unreadable_time_deletes_nothing();
    void names_backups_by_second_and_sequence_data();
    void names_backups_by_second_and_sequence();
    void new_backup_takes_the_first_free_name_data();
    void new_backup_takes_the_first_free_name();
    void racing_writers_get_a_file_each_data();
    void racing_writers_get_a_file_each();
    void new_backup_fails_when_every_name_is_taken();
    void rotation_orders_by_time_taken_data();
    void rotation_orders_by_time_taken();
    void rotation_keeps_the_one_just_taken_data();
    void rotation_keeps_the_one_just_taken();
    void rotation_keeps_the_newest_taken_data();
    void rotation_keeps_the_newest_taken();
};

void BackupFilesTest::formats_time_stamp_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    // The milliseconds are dropped, not rounded: 03:04:05.999 gives "030405", not "030406".
    QTest::newRow("padded") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 999)) << QStringLiteral("20240102_030405");
    // Hour 23 must stay 23, so the stamp uses a 24-hour clock with no AM/PM part.
    QTest::newRow("24-hour clock") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))
                                   << QStringLiteral("20231231_235959");
    const QDateTime noon_local(QDate(2024, 6, 1), QTime(12, 0));
    // The value is converted to UTC, yet the expected stamp is local noon, so backup_time_stamp
    // must show the time in local time whatever the value's time spec.
    QTest::newRow("utc shown in local time") << noon_local.toUTC() << QStringLiteral("20240601_120000");
}

void BackupFilesTest::formats_time_stamp()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(backup_time_stamp(when), expected);
}

void BackupFilesTest::matches_auto_backup_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("time stamped") << QStringLiteral("syncalsa_setting_auto_20240102_030405.inf") << true;
    // The part between the prefix and ".inf" may be empty, as with a glob star.
    QTest::newRow("empty star") << QStringLiteral("syncalsa_setting_auto_.inf") << true;
    QTest::newRow("any characters") << QStringLiteral("syncalsa_setting_auto_ copy (2).inf") << true;
    // The variable part may itself contain ".inf"; only the final ".inf" has to close the name.
    QTest::newRow("star spanning the dot") << QStringLiteral("syncalsa_setting_auto_.inf.inf") << true;
    // Each row is named after the name it tests.
    for (const QString &name : NON_MATCHING_NAMES)
        QTest::newRow(qPrintable(name)) << name << false;
    // This is the prefix followed by "inf", one character shorter than the prefix plus ".inf", so
    // the prefix's underscore cannot also count as part of the suffix.
    QTest::newRow("prefix and suffix overlap") << QStringLiteral("syncalsa_setting_auto_inf") << false;
    // A leading dot means the name does not start with the prefix, so a hidden file still being
    // copied is never matched.
    QTest::newRow("hidden copy in progress") << QStringLiteral(".syncalsa_setting_auto_1.inf.a1B2c3") << false;
}

void BackupFilesTest::matches_auto_backup_names()
{
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(is_auto_backup_name(name), matches);
}

void BackupFilesTest::copy_keeps_content_mode_and_times_data()
{
    QTest::addColumn<bool>("through_link");
    QTest::addColumn<bool>("target_exists");
    QTest::newRow("new target") << false << false;
    QTest::newRow("read-only target overwritten") << false << true;
    QTest::newRow("link at source followed") << true << false;
}

void BackupFilesTest::copy_keeps_content_mode_and_times()
{
    QFETCH(bool, through_link);
    QFETCH(bool, target_exists);
    TestEnvironment env;
    // Random bytes cover every byte value, NUL included, so a copy that treats the content as text
    // or stops early would differ.
    QByteArray content(200000, Qt::Uninitialized); // several read buffers long
    // A fixed seed makes the content the same on every run.
    QRandomGenerator random(42);
    for (char &byte : content)
        byte = char(random.bounded(256u));
    const QString file = env.write_file(QStringLiteral("etc/settings.inf"), content);
    // 0640 is set explicitly so the copy's mode is checked against a known value rather than
    // whatever the umask gave.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    // Both times carry nonzero nanoseconds, so a copy that kept only whole seconds would fail
    // same_time.
    set_times(file, {1600000000, 123456789}, {1650000000, 987654321});
    const struct stat before = status_of(file); // the reading below may move the access time
    QString source = file;
    if (through_link) {
        source = env.path(QStringLiteral("etc/link.inf"));
        // QFile::link makes a symbolic link. The copy must follow it: the target is checked below
        // to be a regular file carrying the linked file's mode, times and content.
        QVERIFY(QFile::link(file, source));
    }
    const QString target = env.path(QStringLiteral("backup/auto/syncalsa_setting_auto_1.inf"));
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("backup/auto"))));
    if (target_exists) {
        env.write_file(QStringLiteral("backup/auto/syncalsa_setting_auto_1.inf"),
                       "older backup, much longer than nothing");
        // The older target is read-only and longer than nothing; the copy must still replace it
        // and end with the source's mode and bytes, leaving none of the old ones.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0400) == 0);
    }

    copy_file_with_metadata(source, target);

    struct stat copied = {};
    QVERIFY(::lstat(QFile::encodeName(target).constData(), &copied) == 0); // before reading moves its access time
    QVERIFY(S_ISREG(copied.st_mode));
    QCOMPARE(copied.st_mode & 07777, 0640u);
    // Compared with the time taken before the source was read, since reading it may have moved its
    // access time.
    QVERIFY(same_time(copied.st_atim, before.st_atim));
    QVERIFY(same_time(copied.st_mtim, before.st_mtim));
    QCOMPARE(read_bytes(target), content);
    // Only the one name remains, so no temporary file is left beside the target.
    QCOMPARE(sorted_entries(env.path(QStringLiteral("backup/auto"))),
             QStringList{QStringLiteral("syncalsa_setting_auto_1.inf")});
}

void BackupFilesTest::copy_keeps_user_extended_attribute()
{
    TestEnvironment env;
    const QString source = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    // The value starts with a control byte and holds a NUL in the middle. QByteArrayLiteral sizes
    // it by the literal, so the NUL and the text after it are kept and must come back byte for
    // byte.
    const QByteArray value = QByteArrayLiteral("\x01 value with a NUL \0 inside");
    // A failure here shows the file system cannot store the attribute, so the test is skipped
    // rather than failed.
    if (::setxattr(QFile::encodeName(source).constData(), "user.corvane", value.constData(), value.size(), 0) != 0)
        QSKIP("the temporary file system keeps no user extended attributes");
    const QString target = env.path(QStringLiteral("copy.inf"));

    copy_file_with_metadata(source, target);

    // The 64-byte buffer is larger than the value, which is under 30 bytes.
    QByteArray copied(64, '\0');
    const ssize_t size =
        ::getxattr(QFile::encodeName(target).constData(), "user.corvane", copied.data(), copied.size());
    QVERIFY(size >= 0);
    // getxattr returns the length it stored; trimming to it leaves exactly the value's bytes.
    copied.resize(size);
    QCOMPARE(copied, value);
}

void BackupFilesTest::copy_failure_names_the_path_and_leaves_nothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("error_number");
    // The path, relative to the environment, that the error text must name; it tells a source
    // failure from a target failure.
    QTest::addColumn<QString>("named");
    // A missing source fails with ENOENT naming the source.
    QTest::newRow("missing source") << "missing.inf"
                                    << "out/copy.inf" << ENOENT << "missing.inf";
    // The source "out" is a folder, so the copy fails with EISDIR naming the source.
    QTest::newRow("source is a folder") << "out"
                                        << "out/copy.inf" << EISDIR << "out";
    // The target's folder does not exist, so ENOENT names the target, not the source.
    QTest::newRow("target folder missing") << "settings.inf"
                                           << "nowhere/copy.inf" << ENOENT << "nowhere/copy.inf";
    // A folder already stands at the target name; EISDIR names the target.
    QTest::newRow("target is a folder") << "settings.inf"
                                        << "out/taken.inf" << EISDIR << "out/taken.inf";
}

void BackupFilesTest::copy_failure_names_the_path_and_leaves_nothing()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, error_number);
    QFETCH(QString, named);
    TestEnvironment env;
    env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    // Makes "out" and a folder "out/taken.inf" inside it, so every row has the same folder to
    // check afterwards.
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("out/taken.inf"))));
    try {
        copy_file_with_metadata(env.path(source), env.path(target));
        QFAIL("the copy must fail");
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), error_number);
        // The whole text must match os_error_text for that number and full path.
        QCOMPARE(error.description(), os_error_text(error_number, env.path(named)));
    }
    // After any failure "out" holds only the folder made above: no partial copy and no temporary
    // file.
    QCOMPARE(sorted_entries(env.path(QStringLiteral("out"))), QStringList{QStringLiteral("taken.inf")});
}

// With no writer, opening the FIFO to read would wait for one.
void BackupFilesTest::copy_refuses_a_fifo_at_once()
{
    TestEnvironment env;
    const QString source = env.path(QStringLiteral("settings.inf"));
    // mkfifo puts a named pipe where the source should be, so the test would hang if the copy
    // opened it for reading.
    QVERIFY(::mkfifo(QFile::encodeName(source).constData(), 0644) == 0);
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("out"))));
    try {
        copy_file_with_metadata(source, env.path(QStringLiteral("out/copy.inf")));
        QFAIL("the copy must fail");
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), EINVAL);
        // The text keeps the errno-prefixed form of the other errors but with its own message
        // instead of the system's text for the number.
        QCOMPARE(error.description(), QStringLiteral("[Errno 22] Not a regular file: '%1'").arg(source));
    }
    // Nothing is made in "out", not even an empty file.
    QVERIFY(sorted_entries(env.path(QStringLiteral("out"))).isEmpty());
}

void BackupFilesTest::rotation_keeps_newest_data()
{
    QTest::addColumn<int>("matching");
    // Five backups are all kept, 20 is exactly the kept count so none is deleted, 21 means one
    // goes, and 33 means 13 go.
    QTest::newRow("fewer than kept") << 5;
    QTest::newRow("exactly kept") << 20;
    QTest::newRow("one new backup") << 21;
    QTest::newRow("hand-copied extras") << 33;
}

// Times are dealt out in shuffled order so that neither name nor creation order can pass for age.
void BackupFilesTest::rotation_keeps_newest()
{
    QFETCH(int, matching);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    QList<int> ages;
    for (int i = 0; i < matching; ++i)
        ages << i;
    // With a fixed seed, ages becomes the same permutation of 0 to matching - 1 on every run.
    std::shuffle(ages.begin(), ages.end(), QRandomGenerator(1234));
    QStringList newest_first(matching);
    for (int i = 0; i < matching; ++i) {
        const QString path = env.write_file(QStringLiteral("auto/") + auto_name(i), "backup");
        // Age 0 is the newest and each age step is 60 s older; age 3, for example, is 180 s before
        // age 0.
        set_mtime(path, 1700000000 - 60 * ages[i]);
        // Indexing by age makes newest_first[0] the newest name.
        newest_first[ages[i]] = auto_name(i);
    }
    for (const QString &name : NON_MATCHING_NAMES)
        set_mtime(env.write_file(QStringLiteral("auto/") + name, "other"), 1000);

    // No just-taken name is given, so only age decides what stays.
    rotate_auto_backups(folder, 20, QString());

    // mid returns the whole list when fewer than 20 exist.
    QStringList expected = newest_first.mid(0, 20) + NON_MATCHING_NAMES;
    expected.sort();
    QCOMPARE(sorted_entries(folder), expected);
}

void BackupFilesTest::rotation_counts_entries_it_cannot_delete()
{
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    for (int i = 0; i < 21; ++i)
        set_mtime(env.write_file(QStringLiteral("auto/") + auto_name(i), "backup"), 1700000000 + i);
    const QString newest_folder = folder + QStringLiteral("/syncalsa_setting_auto_newest.inf");
    const QString oldest_folder = folder + QStringLiteral("/syncalsa_setting_auto_oldest.inf");
    // Folders with backup names match the pattern but cannot be deleted as files.
    QVERIFY(QDir().mkpath(newest_folder) && QDir().mkpath(oldest_folder));
    // The newest folder is newer than every file, so it takes one of the 20 kept places.
    set_mtime(newest_folder, 1800000000);
    // The oldest folder is the oldest entry, so it is among those to delete, yet it cannot be
    // removed.
    set_mtime(oldest_folder, 1000);
    // A link is ranked by its file's time; deleting it leaves that file alone.
    const QString outside = env.write_file(QStringLiteral("elsewhere.inf"), "kept");
    set_mtime(outside, 1600000000);
    // The link's time is older than every file but newer than the oldest folder.
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/syncalsa_setting_auto_link.inf")));

    rotate_auto_backups(folder, 20, QString());

    // There are 24 matching entries and 20 are kept, so the 4 oldest go: the oldest folder, the
    // link, and auto_name(0) and auto_name(1). The folder stays, and the newest folder with
    // auto_name(2) to auto_name(20) fills the 20 kept places.
    QStringList expected{QStringLiteral("syncalsa_setting_auto_newest.inf"),
                         QStringLiteral("syncalsa_setting_auto_oldest.inf")};
    for (int i = 2; i < 21; ++i)
        expected << auto_name(i);
    expected.sort();
    QCOMPARE(sorted_entries(folder), expected);
    // Deleting the link removed only the link, not the file it points to.
    QCOMPARE(read_bytes(outside), QByteArray("kept"));
}

void BackupFilesTest::rotation_ties_keep_listing_order()
{
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    for (int i = 0; i < 6; ++i)
        set_mtime(env.write_file(QStringLiteral("auto/") + auto_name(i), "tie"), 1700000000);
    for (int i = 6; i < 8; ++i)
        set_mtime(env.write_file(QStringLiteral("auto/") + auto_name(i), "newer"), 1700000100);
    // The tied names in the order readdir gives them, without the two newer ones.
    const QStringList tied_in_listing_order = [&] {
        QStringList names = listing_order(folder);
        names.removeAll(auto_name(6));
        names.removeAll(auto_name(7));
        return names;
    }();

    rotate_auto_backups(folder, 5, QString());

    // The tied names that stay are the first three in listing order, so rotation must break ties
    // by listing order.
    QStringList expected = QStringList{auto_name(6), auto_name(7)} + tied_in_listing_order.mid(0, 3);
    expected.sort();
    QCOMPARE(sorted_entries(folder), expected);
}

// The later entry in the listing is the newer by one nanosecond, so a comparison of whole
// seconds, which would keep listing order, keeps the wrong one.
void BackupFilesTest::rotation_orders_by_nanoseconds()
{
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    env.write_file(QStringLiteral("auto/") + auto_name(1), "a");
    env.write_file(QStringLiteral("auto/") + auto_name(2), "b");
    const QStringList listed = listing_order(folder);
    // The first listed name is made older by one nanosecond.
    set_mtime(folder + '/' + listed[0], 1700000000, 500);
    set_mtime(folder + '/' + listed[1], 1700000000, 501);
    // If the file system dropped the nanoseconds, both times would be equal and the test would
    // prove nothing.
    if (status_of(folder + '/' + listed[1]).st_mtim.tv_nsec != 501)
        QSKIP("the temporary file system keeps no nanoseconds");

    rotate_auto_backups(folder, 1, QString());

    QCOMPARE(sorted_entries(folder), QStringList{listed[1]});
}

void BackupFilesTest::rotation_with_unreadable_time_deletes_nothing()
{
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    // There are 25 files plus the link below, more than the 20 kept, so rotation would delete some
    // if it went on.
    for (int i = 0; i < 25; ++i)
        set_mtime(env.write_file(QStringLiteral("auto/") + auto_name(i), "backup"), 1700000000 + i);
    const QString dangling = folder + QStringLiteral("/syncalsa_setting_auto_dangling.inf");
    // The link points at a name that does not exist, so reading its time fails.
    QVERIFY(QFile::link(folder + QStringLiteral("/gone"), dangling));
    const QStringList before = sorted_entries(folder);
    try {
        rotate_auto_backups(folder, 20, QString());
        QFAIL("the rotation must fail on the dangling link");
    } catch (const OsError &error) {
        // The error is ENOENT and names the link, not the file it points to.
        QCOMPARE(error.description(), os_error_text(ENOENT, dangling));
    }
    // All 26 entries are still there, so rotation reads every time before it deletes anything.
    QCOMPARE(sorted_entries(folder), before);
    // A folder that does not exist fails too, instead of being taken as empty.
    QVERIFY_THROWS_EXCEPTION(OsError, rotate_auto_backups(env.path(QStringLiteral("missing")), 20, QString()));
}

void BackupFilesTest::names_backups_by_second_and_sequence_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QString>("expected");
    // Sequence 1 adds nothing to the stamp; a later sequence adds "_" and the number, unpadded, so
    // 10 gives "_10".
    QTest::newRow("first automatic") << AUTO_BACKUP_PREFIX << 1 << "syncalsa_setting_auto_20240102_030405.inf";
    QTest::newRow("second automatic") << AUTO_BACKUP_PREFIX << 2 << "syncalsa_setting_auto_20240102_030405_2.inf";
    QTest::newRow("tenth manual") << MANUAL_BACKUP_PREFIX << 10 << "syncalsa_setting_manual_20240102_030405_10.inf";
}

void BackupFilesTest::names_backups_by_second_and_sequence()
{
    QFETCH(QString, prefix);
    QFETCH(int, sequence);
    QFETCH(QString, expected);
    QCOMPARE(backup_file_name(prefix, QStringLiteral("20240102_030405"), sequence), expected);
}

void BackupFilesTest::new_backup_takes_the_first_free_name_data()
{
    QTest::addColumn<QString>("writer");
    // Each entry is "file", "folder" or "link", or empty for a free name; the empty entries make
    // gaps.
    QTest::addColumn<QStringList>("standing"); // what stands at the first names, in sequence
    QTest::addColumn<int>("expected_sequence");
    for (const QString &writer : {QStringLiteral("copy"), QStringLiteral("write")}) {
        // Names the row after the writer and the case and fills the writer column; the caller adds
        // the other columns.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", qPrintable(writer), name) << writer;
        };
        row("all free") << QStringList() << 1;
        row("earlier backup of that second") << QStringList{QStringLiteral("file")} << 2;
        row("file and folder") << QStringList{QStringLiteral("file"), QStringLiteral("folder")} << 3;
        // A dangling link still takes its name, so the backup goes to sequence 2.
        row("dangling link") << QStringList{QStringLiteral("link")} << 2;
        // Sequence 1 is taken, 2 is free and 3 is taken, so the backup gets 2: the first free
        // name, not one past the highest.
        row("gap after a deleted one") << QStringList{QStringLiteral("file"), QString(), QStringLiteral("file")} << 2;
    }
}

// Whatever stands at a name stays as it was: no backup replaces another, and a link at a
// name is not followed.
void BackupFilesTest::new_backup_takes_the_first_free_name()
{
    QFETCH(QString, writer);
    QFETCH(QStringList, standing);
    QFETCH(int, expected_sequence);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    const QString stamp = QStringLiteral("20240102_030405");
    const QString source = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0640) == 0);
    set_mtime(source, 1650000000, 123456789);
    // The victim file is never made; only links point at it. Its existence after the call would
    // show that a link was followed.
    const QString victim = env.path(QStringLiteral("victim.inf"));
    QStringList expected_names;
    for (int index = 0; index < standing.size(); ++index) {
        const QString name = backup_file_name(prefix_of(writer), stamp, index + 1);
        const QString path = folder + '/' + name;
        if (standing[index] == QStringLiteral("file"))
            env.write_file(QStringLiteral("backups/") + name, "earlier");
        if (standing[index] == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(path));
        if (standing[index] == QStringLiteral("link"))
            QVERIFY(QFile::link(victim, path));
        // Empty entries make nothing, so they are not expected in the folder.
        if (!standing[index].isEmpty())
            expected_names << name;
    }

    const QString taken = new_backup(writer, source, folder, stamp);

    QCOMPARE(taken, backup_file_name(prefix_of(writer), stamp, expected_sequence));
    expected_names << taken;
    expected_names.sort();
    QCOMPARE(sorted_entries(folder), expected_names);
    // The new backup holds the source's bytes.
    QCOMPARE(read_bytes(folder + '/' + taken), QByteArray("x=1\n"));
    QVERIFY(!QFileInfo::exists(victim));
    // Earlier backups keep their own content, so none was overwritten.
    for (int index = 0; index < standing.size(); ++index) {
        if (standing[index] == QStringLiteral("file"))
            QCOMPARE(read_bytes(folder + '/' + backup_file_name(prefix_of(writer), stamp, index + 1)),
                     QByteArray("earlier"));
    }
    const struct stat made = status_of(folder + '/' + taken);
    // A copy keeps the source's 0640 mode and modification time. A written backup gets 0666 less
    // the umask, so a umask of 022 gives 0644.
    if (writer == QStringLiteral("copy")) {
        QCOMPARE(made.st_mode & 07777, 0640u);
        QVERIFY(same_time(made.st_mtim, status_of(source).st_mtim));
    } else {
        QCOMPARE(made.st_mode & 07777, 0666u & ~current_umask());
    }
}

void BackupFilesTest::racing_writers_get_a_file_each_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("copies") << QStringLiteral("copy");
    QTest::newRow("written backups") << QStringLiteral("write");
}

// Writers in the same second, at the same time: every one gets a file of its own.
void BackupFilesTest::racing_writers_get_a_file_each()
{
    QFETCH(QString, writer);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    const QString source = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    const QString stamp = QStringLiteral("20240102_030405");
    // Four writers each make 25 backups in the same second, 100 in all, and the names taken must
    // be exactly sequences 1 to 100.
    const int writers = 4;
    const int backups_each = 25;
    std::vector<QStringList> taken(writers);
    std::vector<std::thread> threads;
    for (int index = 0; index < writers; ++index)
        threads.emplace_back([&, index] {
            for (int made = 0; made < backups_each; ++made)
                taken[size_t(index)] << new_backup(writer, source, folder, stamp);
        });
    for (std::thread &thread : threads)
        thread.join();

    QStringList expected;
    for (int sequence = 1; sequence <= writers * backups_each; ++sequence)
        expected << backup_file_name(prefix_of(writer), stamp, sequence);
    expected.sort();
    QStringList all_taken;
    for (const QStringList &names : taken)
        all_taken << names;
    all_taken.sort();
    // Equal sorted lists mean no two calls returned the same name and no sequence was skipped.
    QCOMPARE(all_taken, expected);
    // The folder holds exactly those names, with no temporary files left.
    QCOMPARE(sorted_entries(folder), expected);
    for (const QString &name : std::as_const(expected))
        QCOMPARE(read_bytes(folder + '/' + name), QByteArray("x=1\n"));
}

void BackupFilesTest::new_backup_fails_when_every_name_is_taken()
{
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    const QString source = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    const QString stamp = QStringLiteral("20240102_030405");
    QString last;
    // Sequences 1 to 1000 are filled with empty files; last ends as the 1000th name.
    for (int sequence = 1; sequence <= 1000; ++sequence)
        last = env.write_file(QStringLiteral("backups/") + backup_file_name(AUTO_BACKUP_PREFIX, stamp, sequence), "");
    const QStringList before = sorted_entries(folder);
    try {
        copy_to_new_backup(source, folder, AUTO_BACKUP_PREFIX, stamp);
        QFAIL("the copy must fail");
    } catch (const OsError &error) {
        // The error is EEXIST naming the 1000th name, the last one tried.
        QCOMPARE(error.description(), os_error_text(EEXIST, last));
    }
    // The failure changed nothing in the folder.
    QCOMPARE(sorted_entries(folder), before);
}

void BackupFilesTest::rotation_orders_by_time_taken_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<qint64>>("modified"); // each name's modification time
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("expected");
    const QString in_2015 = stamped_name(QStringLiteral("20150101_000000"));
    const QString in_2024 = stamped_name(QStringLiteral("20240101_000000"));
    // The name with the later stamp has the older modification time, yet with one kept it is the
    // one that stays, so the stamp outranks the modification time.
    QTest::newRow("stamp before modification time")
        << QStringList{in_2024, in_2015} << QList<qint64>{1000, 1700000000} << 1 << QStringList{in_2024};
    const QString first = stamped_name(QStringLiteral("20240101_000000"));
    const QString second = stamped_name(QStringLiteral("20240101_000000_2"));
    const QString tenth = stamped_name(QStringLiteral("20240101_000000_10"));
    // Modification times run opposite to the sequence, so ordering by them would keep first and
    // second; the sequence must decide, with 10 newer than 2.
    QTest::newRow("sequence within a second, as a number")
        << QStringList{tenth, second, first} << QList<qint64>{1000, 2000, 3000} << 2 << QStringList{second, tenth};
    const QString copied = stamped_name(QStringLiteral("copy"));
    // The unstamped name has the newest modification time, yet the stamped one stays, so any
    // stamped name is newer than an unstamped one.
    QTest::newRow("unstamped older than stamped")
        << QStringList{copied, in_2015} << QList<qint64>{1800000000, 1000} << 1 << QStringList{in_2015};
    // Stamps that are not a valid date, time or sequence, including a sequence with a leading
    // zero, a wrong digit count, a dash for the underscore and a sequence that is not a number.
    const QStringList unreadable = {
        stamped_name(QStringLiteral("20241301_000000")),   stamped_name(QStringLiteral("20240230_000000")),
        stamped_name(QStringLiteral("20240101_246000")),   stamped_name(QStringLiteral("20240101_000000_01")),
        stamped_name(QStringLiteral("2024010_000000")),    stamped_name(QStringLiteral("20240101-000000")),
        stamped_name(QStringLiteral("20240101_000000_x")),
    };
    // With 3 kept, the one stamped name stays despite its old time; the unreadable ones are ranked
    // among themselves by modification time, so the two newest, with the largest times, fill the
    // other places.
    QTest::newRow("unreadable stamps count as unstamped")
        << QStringList{in_2015} + unreadable
        << QList<qint64>{1000, 1800000007, 1800000006, 1800000005, 1800000004, 1800000003, 1800000002, 1800000001} << 3
        << QStringList{in_2015, unreadable[0], unreadable[1]};
}

void BackupFilesTest::rotation_orders_by_time_taken()
{
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, modified);
    QFETCH(int, keep);
    QFETCH(QStringList, expected);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    for (int index = 0; index < names.size(); ++index)
        set_mtime(env.write_file(QStringLiteral("auto/") + names[index], "backup"), time_t(modified[index]));

    rotate_auto_backups(folder, keep, QString());

    expected.sort();
    QCOMPARE(sorted_entries(folder), expected);
}

void BackupFilesTest::rotation_keeps_the_one_just_taken_data()
{
    QTest::addColumn<QString>("just_taken");
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("others_kept");
    QTest::newRow("stamped before the others (clock set back)")
        << stamped_name(QStringLiteral("20200101_000000")) << 20 << 19;
    QTest::newRow("unstamped") << stamped_name(QStringLiteral("by hand")) << 20 << 19;
    QTest::newRow("nothing else kept") << stamped_name(QStringLiteral("20200101_000000")) << 0 << 0;
    QTest::newRow("no such entry") << stamped_name(QStringLiteral("gone")) << 20 << 20;
}

void BackupFilesTest::rotation_keeps_the_one_just_taken()
{
    QFETCH(QString, just_taken);
    QFETCH(int, keep);
    QFETCH(int, others_kept);
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    QStringList newest_first;
    // Twenty-five stamped names, seconds 59 down to 35, listed newest first.
    for (int second = 59; second >= 35; --second)
        newest_first << stamped_name(QStringLiteral("20240101_0000%1").arg(second));
    // All share one modification time, so only the stamps rank them.
    for (const QString &name : std::as_const(newest_first))
        set_mtime(env.write_file(QStringLiteral("auto/") + name, "backup"), 1000);
    // The "gone" row makes no file, testing a just-taken name that does not exist.
    const bool present = !just_taken.contains(QStringLiteral("gone"));
    if (present)
        set_mtime(env.write_file(QStringLiteral("auto/") + just_taken, "just taken"), 1000);

    // The just-taken name must survive and count toward the kept number, so 19 others stay with 20
    // kept, and none with 0.
    rotate_auto_backups(folder, keep, just_taken);

    QStringList expected = newest_first.mid(0, others_kept);
    if (present)
        expected << just_taken;
    expected.sort();
    QCOMPARE(sorted_entries(folder), expected);
}

void BackupFilesTest::rotation_keeps_the_newest_taken_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 9101u;
    QTest::newRow("seed 2") << 9102u;
    QTest::newRow("seed 3") << 9103u;
}

// Earlier backups made in a few seconds (so names share seconds), some copied in by hand
// under names without a stamp, all with random modification times; then one more is
// taken, sometimes at a second before the others, and the folder rotated. What remains is
// the one just taken and the newest others by time taken, 20 in all.
void BackupFilesTest::rotation_keeps_the_newest_taken()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TestEnvironment env;
    const QString source = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    // Seconds are padded to two digits, so the stamps differ only in their last two characters.
    const auto stamp_at = [](int second) {
        return QStringLiteral("20240601_1200%1").arg(second, 2, 10, QLatin1Char('0'));
    };
    // Each round uses its own folder, so rounds do not see each other's backups.
    for (int round = 0; round < 40; ++round) {
        const QString folder = env.path(QStringLiteral("auto-%1").arg(round));
        QVERIFY(QDir().mkpath(folder));
        struct Earlier
        {
            QString name;
            int second; // -1: copied in by hand, without a stamp
            qint64 modified;
        };
        QList<Earlier> earlier;
        // Between 0 and 40 earlier entries, sometimes fewer than the 19 other places.
        const int count = int(random.bounded(41u));
        for (int index = 0; index < count; ++index) {
            // About one entry in eight is copied in by hand.
            const bool by_hand = random.bounded(8u) == 0;
            const int second = by_hand ? -1 : int(random.bounded(6u));
            // Stamped backups are made by copy_to_new_backup in seconds 0 to 5, so those sharing a
            // second get sequences in the order made.
            const QString name = by_hand ? stamped_name(QStringLiteral("copy %1").arg(index))
                                         : copy_to_new_backup(source, folder, AUTO_BACKUP_PREFIX, stamp_at(second));
            if (by_hand)
                env.write_file(QFileInfo(folder).fileName() + '/' + name, "by hand");
            // index is below 64, so times from different indexes differ: for example 5 * 64 + 3
            // gives 323, which no other index can produce.
            const qint64 modified = qint64(random.bounded(1000000u)) * 64 + index; // distinct
            set_mtime(folder + '/' + name, time_t(modified));
            earlier << Earlier{name, second, modified};
        }
        // Seconds 6 and 7 are newer than every earlier stamp; seconds below 6 may share a second
        // with earlier backups.
        const int second = int(random.bounded(8u));
        // Hand copies have second -1 and the new second is never negative, so only stamped backups
        // are counted.
        const int same_second = int(
            std::count_if(earlier.begin(), earlier.end(), [second](const Earlier &e) { return e.second == second; }));
        const QString just_taken = copy_to_new_backup(source, folder, AUTO_BACKUP_PREFIX, stamp_at(second));
        // The new backup takes the sequence after those already made in its second.
        QCOMPARE(just_taken, backup_file_name(AUTO_BACKUP_PREFIX, stamp_at(second), same_second + 1));
        // A random time makes sure the just-taken backup cannot survive by its time alone.
        set_mtime(folder + '/' + just_taken, time_t(random.bounded(1000000u)));

        rotate_auto_backups(folder, 20, just_taken);

        // Newest first: stamped by second, then by order made within it; then by hand by time.
        QList<int> order(earlier.size());
        std::iota(order.begin(), order.end(), 0);
        // Higher seconds come first, and hand copies with -1 last. Within a second, stamped
        // entries made later, which have higher sequences, come first; hand copies are ranked by
        // newer modification time.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const Earlier &x = earlier[a];
            const Earlier &y = earlier[b];
            if (x.second != y.second)
                return x.second > y.second;
            return x.second >= 0 ? a > b : x.modified > y.modified;
        });
        QStringList expected{just_taken};
        // Up to 19 others join the just-taken one, 20 in all; with fewer earlier entries all of
        // them stay.
        for (int index = 0; index < std::min(19, int(order.size())); ++index)
            expected << earlier[order[index]].name;
        expected.sort();
        QCOMPARE(sorted_entries(folder), expected);
    }
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(BackupFilesTest)
#include "tst_backup_files.moc"
