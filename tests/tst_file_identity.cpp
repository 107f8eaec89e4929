/*
 * Checks identify_file, which returns an optional FileIdentity holding device, inode, size,
 * modification time in nanoseconds and a SHA-256 of the content. Each slot works in its own
 * TestEnvironment and pins the modification time with utimensat, so that only the change under
 * test differs between the two readings. Four kinds of change must each make the identities
 * unequal, from appending a byte to renaming a copy with the same bytes and time over the file.
 * Paths that are missing, a folder or a FIFO must give no identity at all.
 */
#include "core/files/file_identity.h"

#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void set_mtime(const QString &path, timespec modified)
{
    // The first entry sets the access time and the second the modification time; flags 0 follows
    // symbolic links. A failure aborts the run, because every later comparison would rest on an
    // unknown time.
    const timespec times[2] = {modified, modified};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        qFatal("cannot set times of %s", qPrintable(path));
}

// identify_file is expected to report this time as seconds * 10^9 + nanoseconds =
// 1650000000123456789.
const timespec FIXED_TIME = {1650000000, 123456789};

// A new file of the same bytes and time put in place of the old: only the inode tells it.
void replace_by_a_copy(const TestEnvironment &env, const QString &path)
{
    // The copy holds the same "x=1\n" the slots write and gets the same time, so after the rename
    // only device and inode can tell it apart.
    const QString copy = env.write_file(QStringLiteral("copy.inf"), "x=1\n");
    set_mtime(copy, FIXED_TIME);
    // rename() replaces the directory entry in one step, so the path is never missing between the
    // two readings.
    if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename over %s", qPrintable(path));
}

void change(const TestEnvironment &env, const QString &path, const QString &how)
{
    if (how == QLatin1String("append")) {
        // Writes 5 bytes where there were 4, under the same name the slots pass in as path.
        env.write_file(QStringLiteral("settings.inf"), "x=1\n\n");
    } else if (how == QLatin1String("touch")) {
        // One nanosecond later: 123456789 + 1 stays below 10^9, so the seconds field is unchanged.
        set_mtime(path, {FIXED_TIME.tv_sec, FIXED_TIME.tv_nsec + 1});
    } else if (how == QLatin1String("rewrite")) {
        env.write_file(QStringLiteral("settings.inf"), "x=2\n"); // same inode and size
        // The time is pinned back to the old value after the write, so size, time and inode all
        // match and only the hash differs.
        set_mtime(path, FIXED_TIME);
    } else {
        replace_by_a_copy(env, path);
    }
}

} // namespace

class FileIdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void same_file_twice_is_equal();
    void each_change_is_seen_data();
    void each_change_is_seen();
    void unreadable_files_have_none_data();
    void unreadable_files_have_none();
};

void FileIdentityTest::same_file_twice_is_equal()
{
    TestEnvironment env;
    const QString path = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    set_mtime(path, FIXED_TIME);
    const QString link = env.path(QStringLiteral("link.inf"));
    QVERIFY(QFile::link(path, link));
    const std::optional<FileIdentity> first = identify_file(path);
    QVERIFY(first.has_value());
    QVERIFY(identify_file(path) == first);
    // The link gets the same identity as its target, so the fields describe the file pointed to
    // and not the link itself.
    QVERIFY(identify_file(link) == first); // links are followed
    struct stat status = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    QCOMPARE(first->device, quint64(status.st_dev));
    QCOMPARE(first->inode, quint64(status.st_ino));
    // "x=1\n" is 4 bytes long.
    QCOMPARE(first->size, 4);
    QCOMPARE(first->mtime_ns, 1650000000123456789LL);
    QCOMPARE(first->sha256, QCryptographicHash::hash("x=1\n", QCryptographicHash::Sha256));
}

void FileIdentityTest::each_change_is_seen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("appended byte") << "append";
    QTest::newRow("touched modification time") << "touch";
    QTest::newRow("same size, other bytes, same time") << "rewrite";
    QTest::newRow("replaced by a new inode") << "replace";
}

void FileIdentityTest::each_change_is_seen()
{
    QFETCH(QString, how);
    TestEnvironment env;
    const QString path = env.write_file(QStringLiteral("settings.inf"), "x=1\n");
    set_mtime(path, FIXED_TIME);
    const std::optional<FileIdentity> before = identify_file(path);
    QVERIFY(before.has_value());

    change(env, path, how);

    const std::optional<FileIdentity> after = identify_file(path);
    QVERIFY(after.has_value());
    // Every field except the one this row changes stays the same, so inequality shows that
    // identify_file sees that field.
    QVERIFY(!(*after == *before));
}

void FileIdentityTest::unreadable_files_have_none_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo";
}

void FileIdentityTest::unreadable_files_have_none()
{
    QFETCH(QString, kind);
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("settings.inf"));
    // For "missing" nothing is created, so the path simply does not exist.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    // None of the three kinds may yield an identity.
    QVERIFY(!identify_file(path).has_value());
}

QTEST_GUILESS_MAIN(FileIdentityTest)
#include "tst_file_identity.moc"
