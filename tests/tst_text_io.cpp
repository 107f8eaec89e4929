/*
 * Checks the text file helpers: lossy UTF-8 decoding, line-ending translation, OS errors in errno
 * form, a guarded read that accepts only regular files up to a byte limit, and an atomic write
 * through a ".partial" file. Helpers in the anonymous namespace build targets the guarded read
 * must refuse: a FIFO, a bound Unix socket, a link to /dev/zero, a folder, and sparse files at and
 * one byte past MAX_SETTINGS_FILE_BYTES. Failure tests compare both the errno value and the exact
 * description, using os_error_text for the system's wording. The disk-full and read-only cases run
 * only where a small file system can be mounted.
 */
#include "core/files/os_error.h"
#include "core/files/text_io.h"

#include "support/small_file_system.h"
#include "support/test_env.h"

#include <QDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Binds a Unix-domain stream socket at path so that a socket file appears there, and aborts the
// run with qFatal on failure. The name and its terminating NUL must fit in sun_path, so a name as
// long as sun_path is rejected.
QString make_socket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        qFatal("cannot make a socket at %s", qPrintable(path));
    qstrcpy(address.sun_path, name.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        qFatal("cannot bind a socket at %s", qPrintable(path));
    ::close(fd); // the socket file stays
    return path;
}

QString make_sparse_file(const QString &path, qint64 size)
{
    QFile file(path);
    // resize on a freshly opened write-only file extends it without writing data, so every byte
    // reads back as zero. The read test counts '\0' bytes on this basis.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make a file of %lld bytes at %s", size, qPrintable(path));
    return path;
}

// The file that a row of the guarded-read table reads.
QString make_read_target(const TestEnvironment &env, const QString &kind)
{
    // A kind starting with '/' is an existing system path used as is. Any other kind names a path
    // in the environment, and a kind matching none of the branches yields the path without
    // creating anything.
    if (kind.startsWith(QLatin1Char('/')))
        return kind; // a file of the system itself
    const QString path = env.path(kind);
    if (kind == QLatin1String("fifo")) {
        // A FIFO whose write end nothing ever opens.
        if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
            qFatal("mkfifo failed");
    } else if (kind == QLatin1String("socket")) {
        make_socket(path);
    } else if (kind == QLatin1String("zero-link")) {
        QFile::link(QStringLiteral("/dev/zero"), path);
    } else if (kind == QLatin1String("folder")) {
        QDir().mkpath(path);
    } else if (kind == QLatin1String("limit")) {
        make_sparse_file(path, MAX_SETTINGS_FILE_BYTES);
    } else if (kind == QLatin1String("limit+1")) {
        make_sparse_file(path, MAX_SETTINGS_FILE_BYTES + 1);
    }
    return path;
}

} // namespace

class TextIoTest : public QObject
{
    Q_OBJECT

private slots:
    void decodes_utf8_lossy_data();
    void decodes_utf8_lossy();
    void translates_line_endings_data();
    void translates_line_endings();
    void reports_os_errors_in_errno_form();
    void reads_only_bounded_regular_files_data();
    void reads_only_bounded_regular_files();
    void writes_atomically_without_leftovers();
    void failed_atomic_write_leaves_target_and_no_partial_data();
    void failed_atomic_write_leaves_target_and_no_partial();
};

void TextIoTest::decodes_utf8_lossy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // r is the replacement character U+FFFD. A truncated sequence followed by other input yields
    // one mark, while each byte of an overlong, surrogate or out-of-range sequence yields its own.
    // The byte-order mark and NUL are decoded, not dropped.
    const QString r(QChar(0xFFFD));
    QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("japanese") << QByteArray("\xe8\xa8\xad\xe5\xae\x9a") << QStringLiteral("設定");
    QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbfx") << QStringLiteral("\uFEFFx");
    // Both sides are built with an explicit length of 3, so the embedded NUL is not taken as the
    // end of the string.
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\u0000b", 3);
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << QStringLiteral("a") + r + QStringLiteral("z");
    QTest::newRow("truncated three-byte sequence is one mark") << QByteArray("\xe3\x81z") << r + QStringLiteral("z");
    QTest::newRow("overlong lead bytes each a mark") << QByteArray("\xc0\xaf") << r + r;
    QTest::newRow("surrogate encoding") << QByteArray("\xed\xa0\x80") << r + r + r;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << r + r + r + r;
    QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x8e\xb5") << QStringLiteral("🎵");
    QTest::newRow("truncated at end") << QByteArray("x\xf0\x9f\x8e") << QStringLiteral("x") + r;
}

void TextIoTest::decodes_utf8_lossy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(decode_utf8_lossy(bytes), expected);
}

void TextIoTest::translates_line_endings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Each CR LF pair becomes one LF and each remaining lone CR becomes LF, so "a\r\r\nb" gives
    // two line feeds. U+2028, form feed and vertical tab stay as they are.
    QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\nb\n");
    QTest::newRow("lone cr") << QStringLiteral("a\rb") << QStringLiteral("a\nb");
    QTest::newRow("cr cr lf") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\n\nb");
    QTest::newRow("other separators stay") << QStringLiteral("a\u2028b\fc\vd") << QStringLiteral("a\u2028b\fc\vd");
}

void TextIoTest::translates_line_endings()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(to_line_feeds(text), expected);
}

// Descriptions take the form "[Errno N] text: 'path'": a missing file gives ENOENT (2), and
// env.home() is a folder, so reading it gives EISDIR (21).
void TextIoTest::reports_os_errors_in_errno_form()
{
    TestEnvironment env;
    const QString missing = env.path(QStringLiteral("missing.inf"));
    try {
        read_text_file(missing);
        QFAIL("reading a missing file must fail");
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), ENOENT);
        QCOMPARE(error.description(), QStringLiteral("[Errno 2] No such file or directory: '%1'").arg(missing));
    }
    try {
        read_text_file(env.home());
        QFAIL("reading a folder must fail");
    } catch (const OsError &error) {
        QCOMPARE(error.description(), QStringLiteral("[Errno 21] Is a directory: '%1'").arg(env.home()));
    }
}

void TextIoTest::reads_only_bounded_regular_files_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("error_number"); // 0: the read succeeds
    QTest::addColumn<QString>("message"); // empty: the system's text for the number
    QTest::addColumn<qint64>("size");
    // Non-regular targets fail with EINVAL and the message "Not a regular file", folders with
    // EISDIR using the system's text, and too-large inputs with EFBIG. size is checked only in the
    // one row that succeeds.
    const qint64 most = MAX_SETTINGS_FILE_BYTES;
    const QString not_regular = QStringLiteral("Not a regular file");
    QTest::newRow("fifo without writer returns at once") << "fifo" << most << EINVAL << not_regular << 0LL;
    QTest::newRow("socket") << "socket" << most << EINVAL << not_regular << 0LL;
    QTest::newRow("/dev/zero through a link") << "zero-link" << most << EINVAL << not_regular << 0LL;
    QTest::newRow("/dev/null") << "/dev/null" << most << EINVAL << not_regular << 0LL;
    QTest::newRow("folder") << "folder" << most << EISDIR << QString() << 0LL;
    // One byte past the limit fails while exactly the limit is read in full, so the bound is
    // inclusive.
    QTest::newRow("one byte over 16 MiB") << "limit+1" << most << EFBIG << QString() << 0LL;
    QTest::newRow("exactly 16 MiB") << "limit" << most << 0 << QString() << most;
    // The kernel's files report size 0 yet hold text: the read itself must stop at the limit.
    QTest::newRow("more bytes than its size says") << "/proc/self/status" << 100LL << EFBIG << QString() << 0LL;
}

void TextIoTest::reads_only_bounded_regular_files()
{
    QFETCH(QString, kind);
    QFETCH(qint64, limit);
    QFETCH(int, error_number);
    QFETCH(QString, message);
    QFETCH(qint64, size);
    TestEnvironment env;
    const QString path = make_read_target(env, kind);
    try {
        // Reaching this point means the read succeeded, which only a row with error number 0
        // allows. The bytes must then be all NUL, as the sparse file holds no data.
        const QByteArray bytes = read_file_bytes(path, limit);
        QVERIFY2(error_number == 0, "the read must fail");
        QCOMPARE(bytes.size(), size);
        QCOMPARE(bytes.count('\0'), size);
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), error_number);
        // An empty message selects os_error_text, the system's wording for the number. Otherwise
        // the description is assembled in the same "[Errno N] message: 'path'" form.
        const QString expected = message.isEmpty()
                                     ? os_error_text(error_number, path)
                                     : QStringLiteral("[Errno %1] %2: '%3'").arg(error_number).arg(message, path);
        QCOMPARE(error.description(), expected);
    }
}

void TextIoTest::writes_atomically_without_leftovers()
{
    TestEnvironment env;
    // The CR LF in the new text must reach the file unchanged, so the atomic write does not
    // translate line endings, and no ".partial" file may remain beside the target.
    const QString target = env.write_file(QStringLiteral("out.inf"), "old");
    write_text_file_atomically(target, QStringLiteral("new\r\ntext"));
    QCOMPARE(read_bytes(target), QByteArray("new\r\ntext"));
    QVERIFY(!QFile::exists(target + QStringLiteral(".partial")));
}

void TextIoTest::failed_atomic_write_leaves_target_and_no_partial_data()
{
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<int>("error_number");
    QTest::newRow("disk full") << false << ENOSPC;
    QTest::newRow("read-only file system") << true << EROFS;
}

void TextIoTest::failed_atomic_write_leaves_target_and_no_partial()
{
    QFETCH(bool, read_only);
    QFETCH(int, error_number);
    SmallFileSystem disk;
    // SmallFileSystem mounts a small tmpfs, which needs root; without the mount the test is
    // skipped, not failed.
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs needs root; the failing-disk cases are not run");
    const QString target = disk.path() + QStringLiteral("/out.inf");
    QFile old_file(target);
    QVERIFY(old_file.open(QIODevice::WriteOnly) && old_file.write("old") == 3);
    old_file.close();
    // "old" is written before the disk is filled or made read-only, so the target exists with
    // known content when the write fails.
    QVERIFY(read_only ? disk.make_read_only() : disk.fill());
    try {
        write_text_file_atomically(target, QString(8192, QLatin1Char('n')));
        QFAIL("the write must fail");
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), error_number);
        // The error must name the ".partial" path, so the failure happens while writing the
        // temporary file and not while replacing the target.
        QCOMPARE(error.description(), os_error_text(error_number, target + QStringLiteral(".partial")));
    }
    // After the failure the target still holds "old" and the partial file is gone.
    QCOMPARE(read_bytes(target), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".partial")));
}

QTEST_GUILESS_MAIN(TextIoTest)
#include "tst_text_io.moc"
