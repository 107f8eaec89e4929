/*
 * Tests backup_stamp_from_name, which reads the date, time and sequence out of a backup file name
 * for a given prefix, and list_backups, which collects the backups of an automatic and a manual
 * folder into records with kind, moment, sequence, size and path. The data rows pin down the name
 * grammar: the prefix, yyyyMMdd_HHmmss, an optional _N sequence starting at 1 with no leading
 * zero, and a lowercase .inf suffix. The listing tests cover ordering, links, skipped entries,
 * absent folders and the OsError thrown when a folder is really a file.
 */
#include "core/apply/backup_files.h"
#include "core/apply/backup_list.h"
#include "core/files/os_error.h"
#include "core/files/paths.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Reading when a backup was taken from its name, and the list of backups of both kinds.
class BackupListTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_the_stamp_of_a_name_data();
    void reads_the_stamp_of_a_name();
    void lists_both_kinds_newest_taken_first();
    void missing_folders_hold_no_backups();
    void a_folder_that_cannot_be_listed_throws();

private:
    // Builds a name from the prefix, the stamp and .inf, as the parser expects.
    static QString auto_name(const QString &stamp) { return AUTO_BACKUP_PREFIX + stamp + QStringLiteral(".inf"); }
    static QString manual_name(const QString &stamp) { return MANUAL_BACKUP_PREFIX + stamp + QStringLiteral(".inf"); }
};

void BackupListTest::reads_the_stamp_of_a_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QString>("taken"); // yyyy-MM-dd HH:mm:ss
    QTest::addColumn<qint64>("sequence");
    // The prefix to look for is passed apart from the name, so a row can pair a name with the
    // wrong prefix.
    const QString automatic = AUTO_BACKUP_PREFIX, manual = MANUAL_BACKUP_PREFIX;
    // A name without a sequence suffix reads as sequence 1.
    QTest::newRow("first of a second") << auto_name("20240102_030405") << automatic << true << "2024-01-02 03:04:05"
                                       << qint64(1);
    QTest::newRow("second of a second") << auto_name("20240102_030405_2") << automatic << true << "2024-01-02 03:04:05"
                                        << qint64(2);
    QTest::newRow("tenth of a second") << auto_name("20240102_030405_10") << automatic << true << "2024-01-02 03:04:05"
                                       << qint64(10);
    QTest::newRow("manual") << manual_name("20231231_235959") << manual << true << "2023-12-31 23:59:59" << qint64(1);
    // A manual name read with the automatic prefix gives no stamp. Failing rows carry an empty
    // moment and sequence 0, but those are never compared.
    QTest::newRow("other prefix") << manual_name("20231231_235959") << automatic << false << "" << qint64(0);
    // Dates and times must be real: 30 February and hour 24 are rejected.
    QTest::newRow("no such day") << auto_name("20240230_000000") << automatic << false << "" << qint64(0);
    QTest::newRow("no such hour") << auto_name("20240102_240000") << automatic << false << "" << qint64(0);
    // Sequences start at 1 and may not have a leading zero, so _0 and _02 fail.
    QTest::newRow("sequence 0") << auto_name("20240102_030405_0") << automatic << false << "" << qint64(0);
    QTest::newRow("sequence with a leading 0")
        << auto_name("20240102_030405_02") << automatic << false << "" << qint64(0);
    // The date part needs eight digits, and seven fail.
    QTest::newRow("short stamp") << auto_name("2024012_030405") << automatic << false << "" << qint64(0);
    // The suffix must match exactly, case included, and appear only once.
    QTest::newRow("other suffix") << automatic + "20240102_030405.INF" << automatic << false << "" << qint64(0);
    QTest::newRow("suffix twice") << auto_name("20240102_030405") + ".inf" << automatic << false << "" << qint64(0);
}

void BackupListTest::reads_the_stamp_of_a_name()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(bool, stamped);
    QFETCH(QString, taken);
    QFETCH(qint64, sequence);
    const std::optional<BackupStamp> stamp = backup_stamp_from_name(name, prefix);
    QCOMPARE(stamp.has_value(), stamped);
    if (!stamped)
        return;
    // Date and time are joined and formatted in the same form as the taken column.
    QCOMPARE(QDateTime(stamp->date, stamp->time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), taken);
    QCOMPARE(stamp->sequence, sequence);
}

void BackupListTest::lists_both_kinds_newest_taken_first()
{
    TestEnvironment env;
    const QString auto_folder = env.path(QStringLiteral("auto"));
    const QString manual_folder = env.path(QStringLiteral("manual"));
    // Writes a file into the folder, addressed relative to the environment's home.
    const auto put = [&env](const QString &folder, const QString &name, const QByteArray &bytes) {
        return env.write_file(QDir(env.home()).relativeFilePath(folder) + QLatin1Char('/') + name, bytes);
    };
    put(auto_folder, auto_name("20231231_235959"), "a");
    put(auto_folder, auto_name("20240102_030405"), "bb");
    put(auto_folder, auto_name("20240102_030405_2"), "ccc");
    put(auto_folder, auto_name("20240102_030405_10"), "dddd");
    put(manual_folder, manual_name("20240102_030405"), "eeeee");
    put(manual_folder, manual_name("20240102_030406"), "ffffff");
    put(manual_folder, manual_name("20240101_000000_3"), "ggggggg");
    // A link to a file counts, with the size of the file it leads to.
    const QString kept_elsewhere = env.write_file(QStringLiteral("elsewhere.inf"), "hhhhhhhh");
    // The link carries the manual name, and its size is listed as 8, the byte count of the file it
    // points to.
    QVERIFY(QFile::link(kept_elsewhere, join_path(manual_folder, manual_name("20220101_120000"))));
    // None of these is a backup of its folder.
    put(auto_folder, QStringLiteral("notes.txt"), "x");
    put(auto_folder, auto_name("latest"), "x");
    put(auto_folder, manual_name("20990101_000000"), "x");
    // A folder with a valid backup name and a link whose target is missing are skipped as well.
    QVERIFY(QDir().mkpath(join_path(auto_folder, auto_name("20990101_000001"))));
    QVERIFY(QFile::link(env.path(QStringLiteral("nowhere")), join_path(manual_folder, manual_name("20990101_000002"))));

    QStringList listed;
    // Each record is rendered as home-relative path, kind, moment, sequence and size, so the whole
    // list is checked in one comparison.
    for (const BackupRecord &backup : list_backups(auto_folder, manual_folder))
        listed << QStringLiteral("%1 %2 %3 #%4 %5")
                      .arg(QDir(env.home()).relativeFilePath(backup.path),
                           backup.kind == BackupKind::automatic ? QStringLiteral("auto") : QStringLiteral("manual"),
                           backup.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      .arg(backup.sequence)
                      .arg(backup.size);
    // Newer moments come first. Within one moment the larger sequence comes first, compared as
    // numbers so 10 precedes 2; ties then go by path, which puts auto/ before manual/.
    const QStringList expected = {
        "manual/" + manual_name("20240102_030406") + " manual 2024-01-02 03:04:06 #1 6",
        // The same second: by sequence, as a number.
        "auto/" + auto_name("20240102_030405_10") + " auto 2024-01-02 03:04:05 #10 4",
        "auto/" + auto_name("20240102_030405_2") + " auto 2024-01-02 03:04:05 #2 3",
        // The same moment in both folders: by path.
        "auto/" + auto_name("20240102_030405") + " auto 2024-01-02 03:04:05 #1 2",
        "manual/" + manual_name("20240102_030405") + " manual 2024-01-02 03:04:05 #1 5",
        "manual/" + manual_name("20240101_000000_3") + " manual 2024-01-01 00:00:00 #3 7",
        "auto/" + auto_name("20231231_235959") + " auto 2023-12-31 23:59:59 #1 1",
        "manual/" + manual_name("20220101_120000") + " manual 2022-01-01 12:00:00 #1 8",
    };
    QCOMPARE(listed, expected);
}

void BackupListTest::missing_folders_hold_no_backups()
{
    TestEnvironment env;
    // Folders that do not exist give an empty list, not an error.
    QVERIFY(list_backups(env.path(QStringLiteral("no-auto")), env.path(QStringLiteral("no-manual"))).empty());
}

void BackupListTest::a_folder_that_cannot_be_listed_throws()
{
    TestEnvironment env;
    // A file named manual stands where the manual folder would be.
    const QString in_the_way = env.write_file(QStringLiteral("manual"), "a file, not a folder");
    try {
        list_backups(env.path(QStringLiteral("auto")), in_the_way);
        QFAIL("no failure");
    } catch (const OsError &failure) {
        // The OsError carries ENOTDIR and names the offending path in its description.
        QCOMPARE(failure.error_number(), ENOTDIR);
        QVERIFY(failure.description().contains(in_the_way));
    }
}

// No widgets are used, so a main built on QCoreApplication is enough.
QTEST_GUILESS_MAIN(BackupListTest)
#include "tst_backup_list.moc"
