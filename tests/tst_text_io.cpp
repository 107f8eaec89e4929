#include "core/files/os_error.h"
#include "core/files/text_io.h"

#include "support/test_env.h"

#include <QTest>

#include <sys/stat.h>

class TextIoTest : public QObject
{
    Q_OBJECT

private slots:
    void decodes_utf8_lossy_data();
    void decodes_utf8_lossy();
    void translates_line_endings_data();
    void translates_line_endings();
    void reports_os_errors_in_errno_form();
    void writes_atomically_without_leftovers();
};

void TextIoTest::decodes_utf8_lossy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString r(QChar(0xFFFD));
    QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("japanese") << QByteArray("\xe8\xa8\xad\xe5\xae\x9a") << QStringLiteral("設定");
    QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbfx") << QStringLiteral("\uFEFFx");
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

void TextIoTest::writes_atomically_without_leftovers()
{
    TestEnvironment env;
    const QString target = env.write_file(QStringLiteral("out.inf"), "old");
    write_text_file_atomically(target, QStringLiteral("new\r\ntext"));
    QCOMPARE(read_bytes(target), QByteArray("new\r\ntext"));
    QVERIFY(!QFile::exists(target + QStringLiteral(".partial")));
}

QTEST_GUILESS_MAIN(TextIoTest)
#include "tst_text_io.moc"
