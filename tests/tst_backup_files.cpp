#include "core/apply/backup_files.h"
#include "core/files/os_error.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

struct stat status_of(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return status;
}

void set_times(const QString &path, timespec accessed, timespec modified)
{
    const timespec times[2] = {accessed, modified};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        qFatal("cannot set times of %s", qPrintable(path));
}

void set_mtime(const QString &path, time_t seconds, long nanoseconds = 0)
{
    set_times(path, {seconds, 0}, {seconds, nanoseconds});
}

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

QStringList sorted_entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The names of the folder in the order that the file system lists them.
QStringList listing_order(const QString &folder)
{
    QStringList names;
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    while (const dirent *entry = listing ? ::readdir(listing) : nullptr)
        names << QFile::decodeName(entry->d_name);
    if (listing)
        ::closedir(listing);
    names.removeAll(QStringLiteral("."));
    names.removeAll(QStringLiteral(".."));
    return names;
}

QString auto_name(int number)
{
    return QStringLiteral("syncalsa_setting_auto_%1.inf").arg(number, 3, 10, QLatin1Char('0'));
}

const QStringList NON_MATCHING_NAMES = {
    QStringLiteral("syncalsa_setting_auto_1.INF"),     QStringLiteral("Syncalsa_setting_auto_1.inf"),
    QStringLiteral("syncalsa_setting_auto_1.inf.bak"), QStringLiteral("syncalsa_setting_manual_1.inf"),
    QStringLiteral("syncalsa_setting_auto.inf"),       QStringLiteral("notes.txt"),
};

} // namespace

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
};

void BackupFilesTest::formats_time_stamp_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 999)) << QStringLiteral("20240102_030405");
    QTest::newRow("24-hour clock") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))
                                   << QStringLiteral("20231231_235959");
    const QDateTime noon_local(QDate(2024, 6, 1), QTime(12, 0));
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
    QTest::newRow("empty star") << QStringLiteral("syncalsa_setting_auto_.inf") << true;
    QTest::newRow("any characters") << QStringLiteral("syncalsa_setting_auto_ copy (2).inf") << true;
    QTest::newRow("star spanning the dot") << QStringLiteral("syncalsa_setting_auto_.inf.inf") << true;
    for (const QString &name : NON_MATCHING_NAMES)
        QTest::newRow(qPrintable(name)) << name << false;
    QTest::newRow("prefix and suffix overlap") << QStringLiteral("syncalsa_setting_auto_inf") << false;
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
    QByteArray content(200000, Qt::Uninitialized); // several read buffers long
    QRandomGenerator random(42);
    for (char &byte : content)
        byte = char(random.bounded(256u));
    const QString file = env.write_file(QStringLiteral("etc/settings.inf"), content);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    set_times(file, {1600000000, 123456789}, {1650000000, 987654321});
    const struct stat before = status_of(file); // the reading below may move the access time
    QString source = file;
    if (through_link) {
        source = env.path(QStringLiteral("etc/link.inf"));
        QVERIFY(QFile::link(file, source));
    }
    const QString target = env.path(QStringLiteral("backup/auto/syncalsa_setting_auto_1.inf"));
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("backup/auto"))));
    if (target_exists) {
        env.write_file(QStringLiteral("backup/auto/syncalsa_setting_auto_1.inf"),
                       "older backup, much longer than nothing");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0400) == 0);
    }

    copy_file_with_metadata(source, target);

    struct stat copied = {};
    QVERIFY(::lstat(QFile::encodeName(target).constData(), &copied) == 0); // before reading moves its access time
    QVERIFY(S_ISREG(copied.st_mode));
    QCOMPARE(copied.st_mode & 07777, 0640u);
    QVERIFY(same_time(copied.st_atim, before.st_atim));
    QVERIFY(same_time(copied.st_mtim, before.st_mtim));
    QCOMPARE(read_bytes(target), content);
    QCOMPARE(sorted_entries(env.path(QStringLiteral("backup/auto"))),
             QStringList{QStringLiteral("syncalsa_setting_auto_1.inf")});
}

void BackupFilesTest::copy_keeps_user_extended_attribute()
{
    TestEnvironment env;
    const QString source = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    const QByteArray value = QByteArrayLiteral("\x01 value with a NUL \0 inside");
    if (::setxattr(QFile::encodeName(source).constData(), "user.corvane", value.constData(), value.size(), 0) != 0)
        QSKIP("the temporary file system keeps no user extended attributes");
    const QString target = env.path(QStringLiteral("copy.inf"));

    copy_file_with_metadata(source, target);

    QByteArray copied(64, '\0');
    const ssize_t size =
        ::getxattr(QFile::encodeName(target).constData(), "user.corvane", copied.data(), copied.size());
    QVERIFY(size >= 0);
    copied.resize(size);
    QCOMPARE(copied, value);
}

void BackupFilesTest::copy_failure_names_the_path_and_leaves_nothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("error_number");
    QTest::addColumn<QString>("named");
    QTest::newRow("missing source") << "missing.inf"
                                    << "out/copy.inf" << ENOENT << "missing.inf";
    QTest::newRow("source is a folder") << "out"
                                        << "out/copy.inf" << EISDIR << "out";
    QTest::newRow("target folder missing") << "settings.inf"
                                           << "nowhere/copy.inf" << ENOENT << "nowhere/copy.inf";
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
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("out/taken.inf"))));
    try {
        copy_file_with_metadata(env.path(source), env.path(target));
        QFAIL("the copy must fail");
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), error_number);
        QCOMPARE(error.description(), os_error_text(error_number, env.path(named)));
    }
    QCOMPARE(sorted_entries(env.path(QStringLiteral("out"))), QStringList{QStringLiteral("taken.inf")});
}

// With no writer, opening the FIFO to read would wait for one.
void BackupFilesTest::copy_refuses_a_fifo_at_once()
{
    TestEnvironment env;
    const QString source = env.path(QStringLiteral("settings.inf"));
    QVERIFY(::mkfifo(QFile::encodeName(source).constData(), 0644) == 0);
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("out"))));
    try {
        copy_file_with_metadata(source, env.path(QStringLiteral("out/copy.inf")));
        QFAIL("the copy must fail");
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), EINVAL);
        QCOMPARE(error.description(), QStringLiteral("[Errno 22] Not a regular file: '%1'").arg(source));
    }
    QVERIFY(sorted_entries(env.path(QStringLiteral("out"))).isEmpty());
}

void BackupFilesTest::rotation_keeps_newest_data()
{
    QTest::addColumn<int>("matching");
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
    std::shuffle(ages.begin(), ages.end(), QRandomGenerator(1234));
    QStringList newest_first(matching);
    for (int i = 0; i < matching; ++i) {
        const QString path = env.write_file(QStringLiteral("auto/") + auto_name(i), "backup");
        set_mtime(path, 1700000000 - 60 * ages[i]);
        newest_first[ages[i]] = auto_name(i);
    }
    for (const QString &name : NON_MATCHING_NAMES)
        set_mtime(env.write_file(QStringLiteral("auto/") + name, "other"), 1000);

    rotate_auto_backups(folder, 20);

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
    QVERIFY(QDir().mkpath(newest_folder) && QDir().mkpath(oldest_folder));
    set_mtime(newest_folder, 1800000000);
    set_mtime(oldest_folder, 1000);
    // A link is ranked by its file's time; deleting it leaves that file alone.
    const QString outside = env.write_file(QStringLiteral("elsewhere.inf"), "kept");
    set_mtime(outside, 1600000000);
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/syncalsa_setting_auto_link.inf")));

    rotate_auto_backups(folder, 20);

    QStringList expected{QStringLiteral("syncalsa_setting_auto_newest.inf"),
                         QStringLiteral("syncalsa_setting_auto_oldest.inf")};
    for (int i = 2; i < 21; ++i)
        expected << auto_name(i);
    expected.sort();
    QCOMPARE(sorted_entries(folder), expected);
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
    const QStringList tied_in_listing_order = [&] {
        QStringList names = listing_order(folder);
        names.removeAll(auto_name(6));
        names.removeAll(auto_name(7));
        return names;
    }();

    rotate_auto_backups(folder, 5);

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
    set_mtime(folder + '/' + listed[0], 1700000000, 500);
    set_mtime(folder + '/' + listed[1], 1700000000, 501);
    if (status_of(folder + '/' + listed[1]).st_mtim.tv_nsec != 501)
        QSKIP("the temporary file system keeps no nanoseconds");

    rotate_auto_backups(folder, 1);

    QCOMPARE(sorted_entries(folder), QStringList{listed[1]});
}

void BackupFilesTest::rotation_with_unreadable_time_deletes_nothing()
{
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("auto"));
    for (int i = 0; i < 25; ++i)
        set_mtime(env.write_file(QStringLiteral("auto/") + auto_name(i), "backup"), 1700000000 + i);
    const QString dangling = folder + QStringLiteral("/syncalsa_setting_auto_dangling.inf");
    QVERIFY(QFile::link(folder + QStringLiteral("/gone"), dangling));
    const QStringList before = sorted_entries(folder);
    try {
        rotate_auto_backups(folder, 20);
        QFAIL("the rotation must fail on the dangling link");
    } catch (const OsError &error) {
        QCOMPARE(error.description(), os_error_text(ENOENT, dangling));
    }
    QCOMPARE(sorted_entries(folder), before);
    QVERIFY_THROWS_EXCEPTION(OsError, rotate_auto_backups(env.path(QStringLiteral("missing")), 20));
}

QTEST_GUILESS_MAIN(BackupFilesTest)
#include "tst_backup_files.moc"
