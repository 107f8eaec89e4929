/*
 * Drives opening a settings file from the path field or the file dialog, reloading, and the ways a
 * load can fail, on the window and fixture inherited from WindowTestCase. Each case writes files
 * under env, sets the path field, and calls open_from_entry or browse_inf. It then checks the
 * editor text, current_path, path_source, status, toast text and the dialogs recorded by the
 * fixture's dialog stub. Some cases reset the fixture and build a new WindowFixture on the same
 * environment, to see what the settings store hands to the next start.
 */
#include "core/files/paths.h"
#include "support/window_test_case.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Opening from the field and the dialog, reloading, the unsaved-changes question and failures.
class OpenReloadTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void opens_a_typed_folder_and_remembers_the_file();
    void reload_toast_carries_the_time_of_the_press();
    void missing_file_is_reported_with_its_path();
    void reading_failure_is_reported_in_errno_form_data();
    void reading_failure_is_reported_in_errno_form();
    void no_to_the_question_keeps_the_edits();
    void yes_then_failure_keeps_the_edits();
    void empty_field_asks_for_a_file();
    void dialog_starts_in_the_fields_folder_and_opens_the_choice();
    void remembered_file_is_offered_by_the_next_start();
    void a_store_too_deep_or_too_big_reads_as_empty_data();
    void a_store_too_deep_or_too_big_reads_as_empty();

private:
    // Appends keys after any loaded text and waits until the window reports modified, so the open
    // that follows meets the unsaved-changes question.
    void type_into_editor(const QString &keys)
    {
        window().text()->moveCursor(QTextCursor::End);
        QTest::keyClicks(window().text(), keys);
        QTRY_VERIFY(window().modified());
    }
};

void OpenReloadTest::opens_a_typed_folder_and_remembers_the_file()
{
    // The file uses CRLF line endings, which must reach the editor as plain newlines.
    const QString file = env->write_file(QStringLiteral("host/syncalsa_setting.inf"), "[General]\r\nA=1\r\n");
    // The typed value is a folder path ending in a slash, with blanks around it. open_from_entry
    // trims it and appends the settings file name, so the field is rewritten to the full file path
    // and the source becomes manual.
    window().set_path_var(QStringLiteral("  ") + env->path(QStringLiteral("host/")) + QStringLiteral(" "));
    window().open_from_entry();
    QCOMPARE(window().path_var(), file);
    QCOMPARE(window().current_path(), std::optional<QString>(file));
    QCOMPARE(window().path_source(), QStringLiteral("manual"));
    QCOMPARE(window().get_editor_text(), QStringLiteral("[General]\nA=1\n"));
    QCOMPARE(window().status_var(), QStringLiteral("設定ファイル読込済み"));
    // The store is written as two-space-indented JSON holding only last_config_path, set to the
    // resolved file path.
    QCOMPARE(read_bytes(SETTINGS_FILE()), QByteArray("{\n  \"last_config_path\": \"") + file.toUtf8() + "\"\n}");
    QVERIFY(fixture->dialogs->shown.isEmpty());
}

void OpenReloadTest::reload_toast_carries_the_time_of_the_press()
{
    const QString file = env->write_file(QStringLiteral("syncalsa_setting.inf"), "A=1\n");
    window().set_path_var(file);
    window().open_from_entry();
    // Only the clock shape (HH:MM:SS) is checked, because the time depends on when the open ran.
    const QRegularExpression reload(QStringLiteral("^再読込完了 \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(reload.match(window().toast_label()->text()).hasMatch(), qPrintable(window().toast_label()->text()));
    QVERIFY(fixture->dialogs->shown.isEmpty()); // no edits: no question
}

void OpenReloadTest::missing_file_is_reported_with_its_path()
{
    // The doubled slash is folded and the file name appended before the existence check, so the
    // field and the error both name the normalized path.
    const QString typed = env->path(QStringLiteral("nowhere//host"));
    const QString expected = env->path(QStringLiteral("nowhere/host/syncalsa_setting.inf"));
    window().set_path_var(typed);
    window().open_from_entry();
    QCOMPARE(window().path_var(), expected);
    QCOMPARE(window().toast_label()->text(), QStringLiteral("ファイルが見つかりません"));
    // Exactly one error dialog is shown, and a failed open leaves current_path empty.
    QCOMPARE(fixture->dialogs->shown.size(), 1);
    QCOMPARE(fixture->dialogs->shown[0].kind, QStringLiteral("error"));
    QCOMPARE(fixture->dialogs->shown[0].title, QStringLiteral("Error"));
    QCOMPARE(fixture->dialogs->shown[0].text, QStringLiteral("ファイルが見つかりません。\n") + expected);
    QVERIFY(!window().current_path());
}

void OpenReloadTest::reading_failure_is_reported_in_errno_form_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder on the way is a file") << "not-a-directory";
    QTest::newRow("no permission") << "permission";
    QTest::newRow("a FIFO without a writer") << "fifo";
    QTest::newRow("/dev/zero through a link") << "zero";
    QTest::newRow("a 50 MB file") << "large";
}

// Each kind builds a different unreadable target and the expected message in the form [Errno N]
// text: 'path', always naming the full settings file path.
void OpenReloadTest::reading_failure_is_reported_in_errno_form()
{
    QFETCH(QString, kind);
    QString path, expected;
    if (kind == QLatin1String("not-a-directory")) {
        // A file without extension is taken for a folder, so the settings file lies "inside" a file.
        const QString plain = env->write_file(QStringLiteral("plainfile"), "x");
        path = plain + QStringLiteral("/syncalsa_setting.inf");
        expected = QStringLiteral("[Errno 20] Not a directory: '%1'").arg(path);
        window().set_path_var(plain);
    } else if (kind == QLatin1String("fifo")) {
        path = env->path(QStringLiteral("syncalsa_setting.inf"));
        // A FIFO with no writer must be refused as not a regular file (errno 22) rather than
        // opened.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        expected = QStringLiteral("[Errno 22] Not a regular file: '%1'").arg(path);
        window().set_path_var(path);
    } else if (kind == QLatin1String("zero")) {
        path = env->path(QStringLiteral("syncalsa_setting.inf"));
        // A symlink to /dev/zero must also be refused as not a regular file, since the check looks
        // through the link.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        expected = QStringLiteral("[Errno 22] Not a regular file: '%1'").arg(path);
        window().set_path_var(path);
    } else if (kind == QLatin1String("large")) {
        path = env->write_file(QStringLiteral("syncalsa_setting.inf"), "A=1\n");
        // The file is grown to 50,000,000 bytes and must be refused with errno 27 before its
        // contents are read.
        QVERIFY(QFile::resize(path, 50 * 1000 * 1000));
        expected = QStringLiteral("[Errno 27] File too large: '%1'").arg(path);
        window().set_path_var(path);
    } else {
        // A process running as root can read the file despite its permission bits, so the row is
        // skipped.
        if (geteuid() == 0)
            QSKIP("the administrator reads every file");
        path = env->write_file(QStringLiteral("locked/syncalsa_setting.inf"), "A=1\n");
        // Only the owner-write bit is left, so the owner cannot read the file.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        expected = QStringLiteral("[Errno 13] Permission denied: '%1'").arg(path);
        window().set_path_var(path);
    }
    window().open_from_entry(); // a FIFO would block here, /dev/zero exhaust memory, without the guard
    // Every kind gives the same toast and exactly one error dialog with the path-specific message.
    QCOMPARE(window().toast_label()->text(), QStringLiteral("読み込みに失敗しました"));
    QCOMPARE(fixture->dialogs->texts(QStringLiteral("error")),
             QStringList{QStringLiteral("読み込みに失敗しました。\n") + expected});
}

void OpenReloadTest::no_to_the_question_keeps_the_edits()
{
    const QString first = env->write_file(QStringLiteral("a/syncalsa_setting.inf"), "A=1\n");
    const QString second = env->write_file(QStringLiteral("b/syncalsa_setting.inf"), "B=2\n");
    // Loads with an explicit source string, so the test can check that declining the question
    // leaves the source untouched.
    window().load_from_path(first, std::nullopt, QStringLiteral("service:corvane_sync_host.service"));
    type_into_editor(QStringLiteral("edit"));
    fixture->dialogs->answers = {false};
    window().set_path_var(second);
    // The edits make open_from_entry ask first. The scripted No stops the open, so the text,
    // modified flag, current path and source all stay as they were.
    window().open_from_entry();
    QCOMPARE(fixture->dialogs->shown.last().title, QStringLiteral("開く / 再読込"));
    QCOMPARE(fixture->dialogs->shown.last().text, QStringLiteral("未保存の変更があります。開き直しますか？"));
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\nedit"));
    QVERIFY(window().modified());
    QCOMPARE(window().current_path(), std::optional<QString>(first));
    QCOMPARE(window().path_source(), QStringLiteral("service:corvane_sync_host.service"));
    QCOMPARE(window().path_var(), second); // the field already names the other file
}

void OpenReloadTest::yes_then_failure_keeps_the_edits()
{
    const QString first = env->write_file(QStringLiteral("a/syncalsa_setting.inf"), "A=1\n");
    window().load_from_path(first);
    type_into_editor(QStringLiteral("x"));
    // The question is answered Yes, but the target is missing. The failed load must not clear the
    // edits or the unsaved-changes status.
    fixture->dialogs->answers = {true};
    window().set_path_var(env->path(QStringLiteral("missing.inf")));
    window().open_from_entry();
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\nx"));
    QVERIFY(window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
}

void OpenReloadTest::empty_field_asks_for_a_file()
{
    // A field holding only blanks counts as empty. Instead of an error, the open dialog is shown,
    // starting in the home folder with the inf filter listed before all files.
    window().set_path_var(QStringLiteral("   "));
    window().open_from_entry();
    QCOMPARE(window().toast_label()->text(), QStringLiteral("設定ファイルを選択してください"));
    QCOMPARE(fixture->dialogs->shown.size(), 1);
    QCOMPARE(fixture->dialogs->shown[0].kind, QStringLiteral("open"));
    QCOMPARE(fixture->dialogs->shown[0].title, QStringLiteral("Open syncalsa_setting.inf"));
    QCOMPARE(fixture->dialogs->last_open_folder, env->home());
    QCOMPARE(fixture->dialogs->last_open_filters,
             (QStringList{QStringLiteral("INF files (*.inf)"), QStringLiteral("All files (*)")}));
    QVERIFY(!window().current_path());
}

void OpenReloadTest::dialog_starts_in_the_fields_folder_and_opens_the_choice()
{
    const QString chosen = env->write_file(QStringLiteral("conf/other.inf"), "Z=9\n");
    window().set_path_var(env->path(QStringLiteral("conf/syncalsa_setting.inf")));
    fixture->dialogs->chosen_files = {chosen};
    // browse_inf starts in the folder of the field's path even though that file does not exist,
    // then loads whatever file the stub returns, with the source manual.
    window().browse_inf();
    QCOMPARE(fixture->dialogs->last_open_folder, env->path(QStringLiteral("conf")));
    QCOMPARE(window().current_path(), std::optional<QString>(chosen));
    QCOMPARE(window().toast_label()->text(), QStringLiteral("設定ファイルを開きました"));
    QCOMPARE(window().path_source(), QStringLiteral("manual"));

    // A field naming a missing folder falls back to the home folder.
    window().set_path_var(env->path(QStringLiteral("gone/deeper/syncalsa_setting.inf")));
    // Neither gone nor gone/deeper exists, so the start folder falls back to home.
    window().browse_inf();
    QCOMPARE(fixture->dialogs->last_open_folder, env->home());
}

void OpenReloadTest::remembered_file_is_offered_by_the_next_start()
{
    const QString file = env->write_file(QStringLiteral("kept/syncalsa_setting.inf"), "K=1\n");
    window().load_from_path(file);
    // Dropping the fixture ends the first window; the new one must read the stored path at start.
    fixture.reset();
    WindowFixture next(*env);
    QCOMPARE(next.window->remembered_path(), std::optional<QString>(file));
    QCOMPARE(next.window->current_path(), std::optional<QString>(file)); // detection's last source
    // The source is marked remembered rather than manual.
    QCOMPARE(next.window->path_source(), QStringLiteral("remembered"));
}

void OpenReloadTest::a_store_too_deep_or_too_big_reads_as_empty_data()
{
    QTest::addColumn<QByteArray>("store");
    // 100,000 nested objects, each opening with {"a": and closed by a matching brace.
    const int depth = 100000;
    QTest::newRow("100,000 levels deep") << QByteArray("{\"a\":").repeated(depth) + "1"
                                                + QByteArray("}").repeated(depth);
    // 2 << 20 is 2,097,152 bytes of x inside the path string, so the file is 2 MiB plus the JSON
    // around it.
    QTest::newRow("2 MiB") << QByteArray("{\"last_config_path\": \"") + QByteArray(2 << 20, 'x') + "\"}";
}

void OpenReloadTest::a_store_too_deep_or_too_big_reads_as_empty()
{
    QFETCH(QByteArray, store);
    // The old window is dropped before the bad store is written, so the new fixture is the first
    // to read it.
    fixture.reset();
    env->write_file(QStringLiteral(".config/CorvaneAlsaEditor/settings.json"), store);
    WindowFixture next(*env);
    // Both stores must be dropped whole: no settings at all and no remembered path.
    QVERIFY(next.window->app_settings().empty());
    QCOMPARE(next.window->remembered_path(), std::nullopt);

    // The next successful open writes a good store in its place.
    const QString file = env->write_file(QStringLiteral("kept/syncalsa_setting.inf"), "K=1\n");
    next.window->load_from_path(file);
    // A successful load replaces the rejected store with a normal one.
    QCOMPARE(read_bytes(SETTINGS_FILE()), QByteArray("{\n  \"last_config_path\": \"") + file.toUtf8() + "\"\n}");
}

QTEST_MAIN(OpenReloadTest)
#include "tst_open_reload.moc"
