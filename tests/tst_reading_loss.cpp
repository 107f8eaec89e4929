/*
 * Checks how reading_loss finds the changes that reading makes to a file's bytes: sequences that
 * are not UTF-8, CR LF line ends and lone CR line ends. It also checks how describe_reading_loss
 * turns such a ReadingLoss into a message. The data rows go through reading_loss one at a time and
 * compare each field and any(). The second test builds ReadingLoss values by hand, with the fields
 * in the order count, CR LF, lone CR.
 */
#include "core/files/reading_loss.h"

#include <QTest>

// Which bytes of a file the reading rule changes, and how the user is told.
class ReadingLossTest : public QObject
{
    Q_OBJECT

private slots:
    void finds_what_reading_changes_data();
    void finds_what_reading_changes();
    void describes_each_change();
};

void ReadingLossTest::finds_what_reading_changes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("undecodable");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("lone_cr");
    QTest::newRow("clean UTF-8") << QByteArray("a=1\n; 日本語\n") << 0 << false << false;
    QTest::newRow("Shift_JIS comment") << QByteArray("; \x93\xfa\x96\x7b\x8c\xea\n") << 5 << false << false;
    QTest::newRow("Latin-1") << QByteArray("caf\xe9\n") << 1 << false << false;
    // A replacement character written in the file is valid UTF-8 and counts as no loss. Only
    // sequences that fail to decode count, as the next row shows by adding one bad byte and
    // expecting 1.
    QTest::newRow("a replacement character of the file's own") << QByteArray("x=\xEF\xBF\xBD\n") << 0 << false << false;
    QTest::newRow("own replacement and a bad byte") << QByteArray("\xEF\xBF\xBD\xff") << 1 << false << false;
    QTest::newRow("CR LF") << QByteArray("a=1\r\nb=2\r\n") << 0 << true << false;
    // A CR that is not followed by LF counts as a lone CR, also at the very end of the data. A
    // file can have both kinds of line end at once.
    QTest::newRow("lone CR") << QByteArray("a=1\rb=2") << 0 << false << true;
    QTest::newRow("CR at the end") << QByteArray("a=1\r") << 0 << false << true;
    QTest::newRow("both line ends") << QByteArray("a\r\nb\rc") << 0 << true << true;
    QTest::newRow("empty") << QByteArray() << 0 << false << false;
}

void ReadingLossTest::finds_what_reading_changes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, undecodable);
    QFETCH(bool, crlf);
    QFETCH(bool, lone_cr);
    const ReadingLoss loss = reading_loss(bytes);
    QCOMPARE(loss.undecodable_sequences, undecodable);
    QCOMPARE(loss.crlf_line_ends, crlf);
    QCOMPARE(loss.lone_cr_line_ends, lone_cr);
    // any() must be true exactly when at least one of the three changes is present, and false for
    // the empty input.
    QCOMPARE(loss.any(), undecodable > 0 || crlf || lone_cr);
}

void ReadingLossTest::describes_each_change()
{
    QVERIFY(describe_reading_loss({}).isEmpty());
    // {2, true, true} means two undecodable sequences plus both kinds of line end. The text must
    // name the count, each line end and what applying the file would do.
    const QString all = describe_reading_loss({2, true, true});
    QVERIFY(all.contains(QStringLiteral("UTF-8として読めないバイト列 2 箇所")));
    QVERIFY(all.contains(QStringLiteral("CR LF")));
    QVERIFY(all.contains(QStringLiteral("改行コード CR（")));
    QVERIFY(all.contains(QStringLiteral("反映すると")));
    // With no undecodable sequences, the UTF-8 sentence is left out.
    QVERIFY(!describe_reading_loss({0, true, false}).contains(QStringLiteral("UTF-8")));
}

QTEST_APPLESS_MAIN(ReadingLossTest)
#include "tst_reading_loss.moc"
