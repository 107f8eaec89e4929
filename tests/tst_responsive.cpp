/*
 * Checks that the window keeps handling events while outside programs run slowly: start-up
 * detection, a restart that must first find its unit, and opening the backup folder through
 * xdg-open. The fake systemctl is slowed by a delay file in its folder, and the fake xdg-open by
 * environment variables. Each test counts event-loop turns with turns_within while the program is
 * held up. It then checks which controls stayed disabled and what was finally shown.
 */
#include "support/host_window_test_case.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Outside programs never run on the window's thread: while systemctl or xdg-open take their
// time, the window goes on handling events, and the actions that must wait stay disabled.
class ResponsiveTest : public HostWindowTestCase
{
    Q_OBJECT

private slots:
    void start_up_detection_runs_behind_a_working_window();
    void restart_waits_for_its_unit_without_blocking();
    void opening_the_backup_folder_never_blocks();
    void backup_folder_outcomes_data();
    void backup_folder_outcomes();

private:
    // Writes the number of seconds into the delay file in the fake systemctl's folder. The open is
    // checked so that a test fails instead of quietly running without the delay.
    void slow_systemctl(int seconds)
    {
        QFile delay(QDir(systemctl->folder()).filePath(QStringLiteral("delay")));
        QVERIFY(delay.open(QIODevice::WriteOnly));
        delay.write(QByteArray::number(seconds));
    }
    // Counts the event loop's turns for a while: a blocked window thread counts none.
    static int turns_within(int ms)
    {
        int turns = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
        // At a 20 ms interval, 300 ms gives about 15 turns on a free thread. The tests ask for at
        // least 5, far more than a thread held by a one-second call could count.
        tick.start(20);
        QTest::qWait(ms);
        return turns;
    }
};

void ResponsiveTest::start_up_detection_runs_behind_a_working_window()
{
    env->write_file(QStringLiteral("hq/syncalsa_setting.inf"), "A=1\n");
    slow_systemctl(1);
    auto scripted = std::make_unique<ScriptedDialogs>();
    EditorSetup setup;
    setup.dialogs = std::move(scripted);
    setup.distribution_config_path = env->path(QStringLiteral("etc/syncalsa_setting.inf"));
    // The window is built directly with its own setup, so its state can be checked while the first
    // detection is still held up by the one-second systemctl.
    EditorApp window(std::move(setup));
    window.show();
    QVERIFY(window.detecting());
    QCOMPARE(window.status_var(), QStringLiteral("設定ファイルを検出中"));
    QVERIFY(!window.path_frame()->isEnabled());
    QVERIFY(!window.btn_frame()->isEnabled());
    QVERIFY(window.text()->isReadOnly());
    QVERIFY(turns_within(300) >= 5);
    // Detection is given up to 20 seconds here because it goes through the delayed systemctl.
    QTRY_VERIFY_WITH_TIMEOUT(!window.detecting(), 20000);
    // Then the file is loaded as a start-up always loads it: no toast, clean state.
    QCOMPARE(window.current_path(), std::optional<QString>(target));
    QCOMPARE(window.status_var(), QStringLiteral("設定ファイル読込済み"));
    QVERIFY(window.toast_label()->isHidden());
    QVERIFY(window.btn_frame()->isEnabled());
    QVERIFY(!window.text()->isReadOnly());
}

void ResponsiveTest::restart_waits_for_its_unit_without_blocking()
{
    start_with("A=1\n");
    slow_systemctl(1);
    // The one queued answer is a no for the restart question, which is only asked after the unit
    // has been found.
    fixture->dialogs->answers = {false};
    window().restart_host();
    QVERIFY(fixture->dialogs->shown.isEmpty()); // the question waits for the unit
    // Either the restart button or the whole button frame may be the part that is disabled while
    // the unit is looked up.
    QVERIFY(!window().restart_button()->isEnabled() || !window().btn_frame()->isEnabled());
    QVERIFY(turns_within(300) >= 5);
    fixture->wait_for_detection();
    QCOMPARE(fixture->dialogs->shown.size(), 1);
    QCOMPARE(fixture->dialogs->shown[0].title, QStringLiteral("ALSA Host再起動"));
}

void ResponsiveTest::opening_the_backup_folder_never_blocks()
{
    start_with("A=1\n");
    // The fake xdg-open reads its mode and hang time from the environment, so this call hangs for
    // two seconds.
    qputenv("FAKE_XDG_OPEN_MODE", "hang");
    qputenv("FAKE_XDG_OPEN_HANG_SECONDS", "2");
    window().open_backup_folder();
    QVERIFY(turns_within(300) >= 5);
}

void ResponsiveTest::backup_folder_outcomes_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("error");
    QTest::newRow("opened") << QByteArray("ok") << "バックアップを開きました" << QString();
    QTest::newRow("failed silently") << QByteArray("fail") << "バックアップを開けませんでした"
                                     << "フォルダを開けませんでした。\n\n(no output)";
    QTest::newRow("failed with a message")
        << QByteArray("fail-message") << "バックアップを開けませんでした"
        << "フォルダを開けませんでした。\n\nxdg-open: no method available for opening '{folder}'";
}

void ResponsiveTest::backup_folder_outcomes()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, toast);
    QFETCH(QString, error);
    start_with("A=1\n");
    qputenv("FAKE_XDG_OPEN_MODE", mode);
    window().open_backup_folder();
    QTRY_COMPARE(window().toast_label()->text(), toast);
    const QStringList errors = fixture->dialogs->texts(QStringLiteral("error"));
    // Only the failing modes expect an error dialog, whose text carries the backup folder path in
    // place of {folder}. A successful open expects no error dialog at all.
    QCOMPARE(errors, error.isEmpty() ? QStringList()
                                     : QStringList{error.replace(QStringLiteral("{folder}"), BACKUP_MANUAL_DIR())});
}

QTEST_MAIN(ResponsiveTest)
#include "tst_responsive.moc"
