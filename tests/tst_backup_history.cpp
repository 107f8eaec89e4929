/*
 * Drives the main window's backup history window end to end: each test seeds backup files into the
 * automatic and manual backup folders under the test home, optionally loads a settings file into
 * the editor, opens the history through the main window, then checks the list rows, the diff view,
 * the load button and the editor state. Backup names are built from a prefix, a stamp and the .inf
 * suffix, so only stamps the backup list can parse show up as rows. The history window is always
 * found among the main window's children, and the tests expect it to refresh itself when backups
 * are created or the editor text changes.
 */
#include "core/apply/backup_files.h"
#include "core/files/paths.h"
#include "core/text/unified_diff.h"
#include "support/window_test_case.h"
#include "ui/backup_history_window.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

// The backup history: the list of both kinds of backups, the diff of the selected one against
// the editor, loading one into the editor, and all of it by keyboard.
class BackupHistoryTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void lists_both_kinds_newest_first();
    void shows_the_diff_of_the_selected_backup();
    void diff_follows_the_editor();
    void the_list_follows_new_backups_and_keeps_the_selection();
    void loading_is_an_unapplied_edit_that_undo_takes_back();
    void a_loaded_backup_is_applied_like_any_edit();
    void works_by_keyboard_alone();
    void every_part_has_an_accessible_name();
    void says_when_there_are_no_backups_data();
    void says_when_there_are_no_backups();
    void a_backup_that_cannot_be_read_is_said_in_one_line_data();
    void a_backup_that_cannot_be_read_is_said_in_one_line();

private:
    // Writes an automatic backup named by the automatic prefix, the stamp and .inf; the returned
    // path is what the list keeps for that row.
    QString put_auto(const QString &stamp, const QByteArray &bytes)
    {
        return put(BACKUP_AUTO_DIR(), AUTO_BACKUP_PREFIX + stamp + QStringLiteral(".inf"), bytes);
    }
    QString put_manual(const QString &stamp, const QByteArray &bytes)
    {
        return put(BACKUP_MANUAL_DIR(), MANUAL_BACKUP_PREFIX + stamp + QStringLiteral(".inf"), bytes);
    }
    // The target is made relative to the home folder before it goes to write_file, matching the
    // home-relative paths that load() passes to it.
    QString put(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        return env->write_file(QDir(env->home()).relativeFilePath(join_path(folder, name)), bytes);
    }
    // Writes a settings file at a fixed place under home and opens it, so the editor text and the
    // file's original text start out equal.
    QString load(const QByteArray &bytes)
    {
        const QString path = env->write_file(QStringLiteral("host/syncalsa_setting.inf"), bytes);
        window().load_from_path(path);
        return path;
    }
    // Returns the last BackupHistoryWindow child, or null when there is none; taking the last one
    // matters after a close, when the old window stays a child until its deferred delete runs.
    BackupHistoryWindow *open_history()
    {
        window().show_backup_history();
        const QList<BackupHistoryWindow *> windows = window().findChildren<BackupHistoryWindow *>();
        return windows.isEmpty() ? nullptr : windows.last();
    }
    // Flattens each top-level row into its cells joined by " | ", e.g. a 5-byte manual backup
    // taken at 2024-01-02 03:04:06 reads "2024-01-02 03:04:06 | 手動 | 5".
    static QStringList rows_of(const QTreeWidget *list)
    {
        QStringList rows;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = list->topLevelItem(row);
            QStringList cells;
            for (int column = 0; column < item->columnCount(); ++column)
                cells << item->text(column);
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }
    static QString shown_diff(const BackupHistoryWindow *history) { return history->diff_view()->toPlainText(); }
    // Builds the diff the window should show, from the backup's text to the editor's, headed by
    // the backup path and the edited text box.
    static QString expected_diff(const QString &backup_path, const QString &backup_text, const QString &editor_text)
    {
        return unified_diff(backup_text, editor_text, QStringLiteral("backup: ") + backup_path,
                            QStringLiteral("edited text box"));
    }
};

void BackupHistoryTest::lists_both_kinds_newest_first()
{
    // Three automatic and two manual backups, three of them in the same second and told apart by
    // sequence suffixes; their sizes of 1 to 5 bytes identify each row below.
    put_auto(QStringLiteral("20231231_235959"), "a");
    put_auto(QStringLiteral("20240102_030405"), "bb");
    put_auto(QStringLiteral("20240102_030405_2"), "ccc");
    put_manual(QStringLiteral("20240102_030405_3"), "dddd");
    put_manual(QStringLiteral("20240102_030406"), "eeeee");
    // Not a backup name, so the list must skip it.
    put(BACKUP_AUTO_DIR(), QStringLiteral("notes.txt"), "not a backup");

    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    QCOMPARE(history->windowTitle(), QStringLiteral("バックアップ履歴"));
    QVERIFY(history->isWindow());
    QVERIFY(history->isVisible());
    QCOMPARE(history->parentWidget(), &window());
    QVERIFY(history->testAttribute(Qt::WA_DeleteOnClose));
    const QTreeWidgetItem *header = history->list()->headerItem();
    QCOMPARE(QStringList({header->text(0), header->text(1), header->text(2)}),
             QStringList({QStringLiteral("作成日時"), QStringLiteral("種類"), QStringLiteral("サイズ（バイト）")}));
    // Newest first. Within 03:04:05 the manual _3 comes before the automatic _2 and the unsuffixed
    // automatic backup, so the sequence orders rows across both kinds. The third column is the
    // size in bytes.
    QCOMPARE(rows_of(history->list()), QStringList({
                                           QStringLiteral("2024-01-02 03:04:06 | 手動 | 5"),
                                           QStringLiteral("2024-01-02 03:04:05 | 手動 | 4"),
                                           QStringLiteral("2024-01-02 03:04:05 | 自動 | 3"),
                                           QStringLiteral("2024-01-02 03:04:05 | 自動 | 2"),
                                           QStringLiteral("2023-12-31 23:59:59 | 自動 | 1"),
                                       }));
    // The newest is selected at once.
    QCOMPARE(history->list()->currentItem(), history->list()->topLevelItem(0));
    QVERIFY(history->load_button()->isEnabled());

    // Asked for again while open, the same window comes forward.
    window().show_backup_history();
    QCOMPARE(window().findChildren<BackupHistoryWindow *>(), QList<BackupHistoryWindow *>{history});
    history->showMinimized(); // ...and out of its minimized state
    window().show_backup_history();
    QVERIFY(!history->isMinimized());
    QCOMPARE(window().findChildren<BackupHistoryWindow *>(), QList<BackupHistoryWindow *>{history});

    // Closing deletes it; the main window stays.
    QPointer<BackupHistoryWindow> guard(history);
    history->close();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(!window().findChild<BackupHistoryWindow *>());
}

void BackupHistoryTest::shows_the_diff_of_the_selected_backup()
{
    // The editor holds Mode=on. The newer manual backup matches it, and the older automatic backup
    // differs in one line.
    load("[General]\nMode=on\nLog=full\n");
    const QString older = put_auto(QStringLiteral("20240101_000000"), "[General]\nMode=off\nLog=full\n");
    put_manual(QStringLiteral("20240102_000000"), "[General]\nMode=on\nLog=full\n");
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    QCOMPARE(shown_diff(history), QStringLiteral("変更はありません。")); // the newest equals the editor

    // Selecting a row is enough to refresh the diff: one hunk over all three lines, with Mode=off
    // turned into Mode=on.
    history->list()->setCurrentItem(history->list()->topLevelItem(1));
    QCOMPARE(shown_diff(history),
             QStringLiteral("--- backup: %1\n+++ edited text box\n@@ -1,3 +1,3 @@\n [General]\n-Mode=off\n+Mode=on\n"
                            " Log=full\n")
                 .arg(older));
    // The diff uses the main window's text font and cannot be edited.
    QCOMPARE(history->diff_view()->font(), window().fonts().text_font);
    QVERIFY(history->diff_view()->isReadOnly());
}

void BackupHistoryTest::diff_follows_the_editor()
{
    load("A=1\n");
    const QString backup = put_auto(QStringLiteral("20240101_000000"), "A=1\n");
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    QCOMPARE(shown_diff(history), QStringLiteral("変更はありません。"));
    // Typing into the editor, with no new backup, must update the diff. QTRY_COMPARE lets that
    // update arrive after the key events; the editor text now ends without a newline.
    window().text()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window().text(), QStringLiteral("B=2"));
    QTRY_COMPARE(shown_diff(history), expected_diff(backup, QStringLiteral("A=1\n"), QStringLiteral("A=1\nB=2")));
}

void BackupHistoryTest::the_list_follows_new_backups_and_keeps_the_selection()
{
    load("A=1\n");
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    // With no backups, the list holds a single message row and loading is disabled.
    QCOMPARE(rows_of(history->list()), QStringList({QStringLiteral("バックアップはありません。")}));
    QVERIFY(!history->load_button()->isEnabled());

    // The first backup replaces the line that stood for none, and is selected.
    window().create_manual_backup();
    QCOMPARE(history->list()->topLevelItemCount(), 1);
    // The manual backup holds the editor's 4 bytes: A=1 and its newline.
    QVERIFY(rows_of(history->list()).first().contains(QStringLiteral(" | 手動 | 4")));
    QCOMPARE(history->list()->currentItem(), history->list()->topLevelItem(0));
    QVERIFY(history->load_button()->isEnabled());
    QCOMPARE(shown_diff(history), QStringLiteral("変更はありません。"));

    // A backup taken while an older one is looked at joins the list; the older one stays selected.
    const QString older = put_auto(QStringLiteral("20240101_000000"), "A=0\n");
    history->close(); // deleted later: asked for at once, a new window opens
    BackupHistoryWindow *const closed = history;
    history = open_history();
    QVERIFY(history);
    // The new window must differ from the closed one, which is still a child until it is deleted;
    // open_history takes the last child, which is the new one.
    QVERIFY(history != closed);
    QVERIFY(history->isVisible());
    // Row 0 is the manual backup just taken and row 1 the older automatic one written before
    // reopening.
    history->list()->setCurrentItem(history->list()->topLevelItem(1));
    window().text()->moveCursor(QTextCursor::End);
    window().text()->insertPlainText(QStringLiteral("B=2\n"));
    // This backup holds 8 bytes (A=1 and B=2, each with a newline) and goes to the top. The
    // selection, found through the path stored in UserRole, stays on the older backup, and its
    // diff is against the new editor text.
    window().create_manual_backup();
    QCOMPARE(history->list()->topLevelItemCount(), 3);
    QVERIFY(rows_of(history->list()).first().contains(QStringLiteral(" | 手動 | 8")));
    QCOMPARE(history->list()->currentItem()->data(0, Qt::UserRole).toString(), older);
    QCOMPARE(shown_diff(history), expected_diff(older, QStringLiteral("A=0\n"), QStringLiteral("A=1\nB=2\n")));
    QVERIFY(history->load_button()->isEnabled());
}

void BackupHistoryTest::loading_is_an_unapplied_edit_that_undo_takes_back()
{
    load("A=1\nB=2\n");
    put_auto(QStringLiteral("20240101_000000"), "A=0\n");
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    // Loading copies the newest backup into the editor but keeps the file's original text. The
    // editor therefore counts as modified, with changes not yet applied.
    history->load_button()->click();

    QCOMPARE(window().get_editor_text(), QStringLiteral("A=0\n"));
    QCOMPARE(window().original_text(), QStringLiteral("A=1\nB=2\n")); // still the file's
    QVERIFY(window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    QCOMPARE(window().modified_label()->text(), QStringLiteral("変更あり"));
    QVERIFY(history->isVisible());
    // The backup and the editor now hold the same text.
    QCOMPARE(shown_diff(history), QStringLiteral("変更はありません。"));

    // One undo step takes the whole load back.
    window().text()->undo();
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\nB=2\n"));
    // The modified flag and the diff both settle after undo, so both are waited for.
    QTRY_VERIFY(!window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("設定ファイル読込済み"));
    QTRY_COMPARE(shown_diff(history), expected_diff(history->list()->currentItem()->data(0, Qt::UserRole).toString(),
                                                    QStringLiteral("A=0\n"), QStringLiteral("A=1\nB=2\n")));
}

void BackupHistoryTest::a_loaded_backup_is_applied_like_any_edit()
{
    const QString target = load("A=1\n");
    put_manual(QStringLiteral("20240101_000000"), "A=0\n# kept\n");
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    // After the load the editor differs from the file, so applying has something to write.
    history->load_button()->click();
    fixture->dialogs->answers = {true, true}; // opened by hand: one more question
    window().apply_to_path();
    // The apply runs as a task; the test waits up to 15000 ms for running_task to clear.
    QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000);
    QCOMPARE(fixture->dialogs->shown.last().text, QStringLiteral("完了しました。"));
    // The target now holds the backup's bytes exactly, comment line included.
    QCOMPARE(read_bytes(target), QByteArray("A=0\n# kept\n"));
    QVERIFY(!window().modified());
    // The apply's automatic backup of the file as it was joins the open list.
    const QStringList rows = rows_of(history->list());
    QCOMPARE(rows.size(), 2);
    // The new top row is the 4-byte automatic backup of A=1 taken before the apply.
    QVERIFY(rows.first().endsWith(QStringLiteral(" | 自動 | 4")));
}

void BackupHistoryTest::works_by_keyboard_alone()
{
    load("A=1\n");
    put_auto(QStringLiteral("20240101_000000"), "A=older\n");
    const QString newer = put_manual(QStringLiteral("20240102_000000"), "A=newer\n");
    // The main window is shown so that its child history window can become active and get key
    // events.
    window().show();
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    QApplication::setActiveWindow(history);
    QVERIFY(QTest::qWaitForWindowActive(history));
    // The list has focus as soon as the window opens.
    QCOMPARE(QApplication::focusWidget(), history->list());

    // Down moves to the older backup, and the diff follows the current item.
    QTest::keyClick(history->list(), Qt::Key_Down);
    QCOMPARE(history->list()->currentItem(), history->list()->topLevelItem(1));
    QVERIFY(shown_diff(history).contains(QStringLiteral("\n-A=older\n")));
    QTest::keyClick(history->list(), Qt::Key_Up);
    QCOMPARE(history->list()->currentItem(), history->list()->topLevelItem(0));
    QCOMPARE(shown_diff(history), expected_diff(newer, QStringLiteral("A=newer\n"), QStringLiteral("A=1\n")));

    // Tab order goes from the list to the load button, and both Return and Space press the button.
    QTest::keyClick(history->list(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), history->load_button());
    QTest::keyClick(history->load_button(), Qt::Key_Return);
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=newer\n"));

    // Undo restores the editor so that the Space press can be seen loading again.
    window().text()->undo();
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\n"));
    QTest::keyClick(history->load_button(), Qt::Key_Space);
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=newer\n"));

    // Shift+Tab goes back to the list.
    QTest::keyClick(history->load_button(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), history->list());
}

void BackupHistoryTest::every_part_has_an_accessible_name()
{
    put_auto(QStringLiteral("20240101_000000"), "A=1\n");
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    // Each widget's name as reported through QAccessible must match. The load button also needs a
    // description that is not empty.
    const QList<std::pair<QWidget *, QString>> parts = {
        {history, QStringLiteral("バックアップ履歴")},
        {history->list(), QStringLiteral("バックアップの一覧")},
        {history->load_button(), QStringLiteral("編集欄に読み込む")},
        {history->diff_view(), QStringLiteral("バックアップと編集内容の差分")},
    };
    for (const auto &[widget, name] : parts) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }
    QVERIFY(!history->load_button()->accessibleDescription().isEmpty());
}

void BackupHistoryTest::says_when_there_are_no_backups_data()
{
    // Two cases. With no backups the diff area is empty. With the manual folder replaced by a
    // file, the list and the diff both report that the listing failed, and the diff adds the error
    // text and path; {manual} is replaced by the real manual folder path.
    QTest::addColumn<bool>("folder_in_the_way");
    QTest::addColumn<QString>("list_line");
    QTest::addColumn<QString>("diff_area");
    QTest::newRow("none taken yet") << false << "バックアップはありません。"
                                    << "";
    QTest::newRow("a folder that cannot be listed")
        << true << "バックアップの一覧を読めませんでした。"
        << "バックアップの一覧を読めませんでした: [Errno 20] Not a directory: '{manual}'";
}

void BackupHistoryTest::says_when_there_are_no_backups()
{
    QFETCH(bool, folder_in_the_way);
    QFETCH(QString, list_line);
    QFETCH(QString, diff_area);
    load("A=1\n");
    if (folder_in_the_way) {
        // A plain file named manual takes the folder's place, so listing it fails with not a
        // directory.
        QVERIFY(QDir(BACKUP_MANUAL_DIR()).removeRecursively());
        put(BACKUP_DIR(), QStringLiteral("manual"), "a file where the folder should be");
    }
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    QCOMPARE(rows_of(history->list()), QStringList({list_line}));
    // The message row cannot be selected, so it can never be taken for a backup to load.
    QVERIFY(!(history->list()->topLevelItem(0)->flags() & Qt::ItemIsSelectable));
    QCOMPARE(shown_diff(history), diff_area.replace(QStringLiteral("{manual}"), BACKUP_MANUAL_DIR()));
    QVERIFY(!history->load_button()->isEnabled());
    // Clicking the disabled button must leave the editor and its modified flag untouched.
    history->load_button()->click();
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\n"));
    QVERIFY(!window().modified());
}

void BackupHistoryTest::a_backup_that_cannot_be_read_is_said_in_one_line_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // A backup that is listed and then removed, or grown past a settings file's size, must fail
    // only when it is selected.
    QTest::newRow("removed after the listing") << "removed"
                                               << "[Errno 2] No such file or directory";
    QTest::newRow("larger than a settings file") << "too large"
                                                 << "[Errno 27] File too large";
}

void BackupHistoryTest::a_backup_that_cannot_be_read_is_said_in_one_line()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    load("A=1\n");
    put_manual(QStringLiteral("20240102_000000"), "A=newer\n");
    const QString unreadable = put_auto(QStringLiteral("20240101_000000"), "A=older\n");
    BackupHistoryWindow *history = open_history();
    QVERIFY(history);
    // Loading is enabled at first because the newest backup, which can be read, is selected.
    QVERIFY(history->load_button()->isEnabled());
    if (how == QStringLiteral("removed"))
        QVERIFY(QFile::remove(unreadable));
    else
        QVERIFY(QFile::resize(unreadable, 20 * 1024 * 1024));

    history->list()->setCurrentItem(history->list()->topLevelItem(1));
    // The message joins the reason and the quoted path, e.g. "[Errno 2] No such file or directory:
    // '<path>'" for a removed file.
    QCOMPARE(shown_diff(history),
             QStringLiteral("バックアップを読み込めませんでした: %1: '%2'").arg(reason, unreadable));
    QVERIFY(!shown_diff(history).contains(QLatin1Char('\n')));
    // An unreadable selection disables loading, so the click changes nothing.
    QVERIFY(!history->load_button()->isEnabled());
    history->load_button()->click();
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\n"));

    // The other backups stay usable.
    history->list()->setCurrentItem(history->list()->topLevelItem(0));
    // Selecting a readable backup enables loading again.
    QVERIFY(history->load_button()->isEnabled());
}

// QTEST_MAIN creates a full QApplication, which these widget tests need.
QTEST_MAIN(BackupHistoryTest)
#include "tst_backup_history.moc"
