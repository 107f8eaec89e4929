/*
 * Drives the window through lossy loads, outside changes and applies, with fake systemctl and
 * pkexec, and checks what it tells the user and what reaches disk. Each test writes the target
 * under hq/ via start_with, edits through the text widget, scripts answers in the order the
 * questions come, and waits for running_task() to clear before reading the file. The FAKE_PKEXEC
 * variables set here are cleared by the base class's cleanup.
 */
#include "support/host_window_test_case.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

// Nothing the user had is lost: bytes that reading changes are named, a change made on disk by
// another program is never overwritten unasked, what is written is what was confirmed, and edits
// typed while the administrator's step runs stay.
class ApplySafetyTest : public HostWindowTestCase
{
    Q_OBJECT

private slots:
    void lossy_load_is_named_everywhere();
    void clean_file_without_edits_has_no_changes();
    void change_on_disk_is_told_and_asked_before_overwriting_data();
    void change_on_disk_is_told_and_asked_before_overwriting();
    void the_confirmed_text_is_written_and_later_edits_stay();
    void a_file_that_differs_after_the_run_is_an_error();
    void closing_during_an_apply_asks();

private:
    void type_at_end(const QString &text)
    {
        window().text()->moveCursor(QTextCursor::End);
        window().text()->insertPlainText(text);
        // Waiting for modified() makes sure the window has taken in the edit before the test
        // applies.
        QTRY_VERIFY(window().modified());
    }
    // The 15 second limit leaves room for the slow pkexec modes' delays.
    void wait_for_the_run() { QTRY_VERIFY_WITH_TIMEOUT(!window().running_task(), 15000); }
    QStringList auto_backups() const { return QDir(BACKUP_AUTO_DIR()).entryList(QDir::Files); }
};

void ApplySafetyTest::lossy_load_is_named_everywhere()
{
    // Content with bytes that do not read as UTF-8 and CR LF line ends; the toast must name both
    // conversions while the load alone leaves the editor unmodified.
    start_with("; \x93\xfa\x96\x7b\x8c\xea\r\nName=caf\xe9\r\n");
    QCOMPARE(window().toast_label()->text(),
             QStringLiteral("読み込み時に変換した内容があります: UTF-8として読めないバイト列 6 箇所（U+FFFDに置換）、"
                            "改行コード CR LF（LFに変換）。反映するとファイルのこれらのバイトが変わります。"));
    QVERIFY(window().toast_label()->styleSheet().contains(QStringLiteral("#fff4cc"))); // a warning
    QVERIFY(!window().modified());

    // Unchanged text, yet the diff says what the apply would change, and no "no changes".
    window().hide_toast();
    QPlainTextEdit *report = nullptr;
    // Counting the plain-text views before and after show_diff tells which one it added, as the
    // window already holds others.
    const auto before = window().findChildren<QPlainTextEdit *>().size();
    window().show_diff();
    const auto views = window().findChildren<QPlainTextEdit *>();
    QCOMPARE(views.size(), before + 1);
    report = views.last();
    QVERIFY(report->toPlainText().startsWith(QStringLiteral("注意: 読み込み時に変換した内容があります")));
    QVERIFY(!report->toPlainText().contains(QStringLiteral("変更はありません")));
    QVERIFY(window().toast_label()->isHidden() || window().toast_label()->text() != QStringLiteral("変更はありません"));

    // Each apply's confirming question must repeat the conversion note; the scripted no declines
    // it.
    dialogs().answers = {false};
    window().apply_to_path();
    QVERIFY(dialogs().shown.last().text.contains(QStringLiteral("注意: 読み込み時に変換した内容があります")));
    dialogs().answers = {false};
    window().apply_and_restart();
    fixture->wait_for_detection();
    QVERIFY(dialogs().shown.last().text.contains(QStringLiteral("注意: 読み込み時に変換した内容があります")));
}

void ApplySafetyTest::clean_file_without_edits_has_no_changes()
{
    start_with("[General]\nMode=on\n");
    window().show_diff();
    QCOMPARE(window().findChildren<QPlainTextEdit *>().last()->toPlainText(), QStringLiteral("変更はありません。"));
    QCOMPARE(window().toast_label()->text(), QStringLiteral("変更はありません"));
    dialogs().answers = {false};
    window().apply_to_path();
    // Without conversions the question carries no note.
    QVERIFY(!dialogs().shown.last().text.contains(QStringLiteral("注意")));
}

void ApplySafetyTest::change_on_disk_is_told_and_asked_before_overwriting_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("no keeps the other program's change") << false;
    QTest::newRow("yes overwrites it") << true;
}

void ApplySafetyTest::change_on_disk_is_told_and_asked_before_overwriting()
{
    QFETCH(bool, overwrite);
    start_with("A=1\n");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::Append));
        file.write("X=1\n");
    }
    // The outside change is noticed asynchronously, hence the polling compare.
    QTRY_COMPARE(window().toast_label()->text(),
                 QStringLiteral("設定ファイルがほかのプログラムによって変更されました"));
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\n")); // the editor is never touched for it

    type_at_end(QStringLiteral("B=2\n"));
    // The first answer confirms the apply; the second answers the changed-on-disk question, which
    // is the second dialog shown and defaults to No.
    dialogs().answers = {true, overwrite};
    window().apply_to_path();
    const ScriptedDialogs::Shown question = dialogs().shown.at(1);
    QCOMPARE(question.title, QStringLiteral("設定ファイルの変更"));
    QVERIFY(question.text.contains(target));
    QVERIFY(question.default_no);
    wait_for_the_run();
    // Declining keeps the other program's line and makes no automatic backup; overwriting writes
    // the editor's text and leaves one backup.
    QCOMPARE(read_bytes(target), overwrite ? QByteArray("A=1\nB=2\n") : QByteArray("A=1\nX=1\n"));
    QCOMPARE(auto_backups().size(), overwrite ? 1 : 0);
    // A declined overwrite leaves the edits unapplied, so modified() stays true.
    QCOMPARE(window().modified(), !overwrite);

    // After an apply the file as written is the file as loaded: no question the next time.
    if (overwrite) {
        type_at_end(QStringLiteral("C=3\n"));
        dialogs().answers = {true};
        const auto asked = dialogs().shown.size();
        window().apply_to_path();
        wait_for_the_run();
        // The dialog shown right after the earlier ones is the ordinary apply question, so no
        // changed-on-disk question came first.
        QCOMPARE(dialogs().shown.at(asked).title, QStringLiteral("設定のみ反映"));
        QCOMPARE(dialogs().shown.last().text, QStringLiteral("完了しました。"));
    }
}

void ApplySafetyTest::the_confirmed_text_is_written_and_later_edits_stay()
{
    start_with("A=1\n");
    type_at_end(QStringLiteral("B=2\n"));
    // The slow mode with a one second delay keeps the run under way long enough to type and save
    // during it.
    qputenv("FAKE_PKEXEC_MODE", "slow");
    qputenv("FAKE_PKEXEC_DELAY_SECONDS", "1");
    dialogs().answers = {true};
    window().apply_to_path();
    QVERIFY(window().running_task());
    // While the authentication dialog waits: more typing and a temporary save.
    type_at_end(QStringLiteral("C=3\n"));
    // The temporary save takes the current text, C=3 included, yet the target must receive only
    // the text confirmed when the apply began.
    QVERIFY(window().save_to_output(true));
    QCOMPARE(read_bytes(OUTPUT_FILE()), QByteArray("A=1\nB=2\nC=3\n"));
    wait_for_the_run();

    QCOMPARE(read_bytes(target), QByteArray("A=1\nB=2\n"));
    // original_text follows what was written, so the later edit still counts as unapplied.
    QCOMPARE(window().original_text(), QStringLiteral("A=1\nB=2\n"));
    QCOMPARE(window().get_editor_text(), QStringLiteral("A=1\nB=2\nC=3\n"));
    QVERIFY(window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    QCOMPARE(dialogs().shown.last().text, QStringLiteral("完了しました。"));
    // No run files are left in the output folder, hidden ones included.
    QVERIFY(QDir(OUTPUT_DIR()).entryList({QStringLiteral("*.run-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

void ApplySafetyTest::a_file_that_differs_after_the_run_is_an_error()
{
    start_with("A=1\n");
    type_at_end(QStringLiteral("B=2\n"));
    qputenv("FAKE_PKEXEC_MODE", "slow");
    qputenv("FAKE_PKEXEC_DELAY_SECONDS", "0");
    // Appends a line to the target after the run, so the read-back no longer matches what was
    // written.
    qputenv("FAKE_PKEXEC_AFTER", QByteArray("echo late=1 >> ") + QFile::encodeName(target));
    dialogs().answers = {true};
    window().apply_to_path();
    wait_for_the_run();
    QCOMPARE(dialogs().shown.last().kind, QStringLiteral("error"));
    QCOMPARE(dialogs().shown.last().text,
             QStringLiteral(
                 "反映後の設定ファイルを確認できませんでした。\n設定ファイルの内容が反映した内容と一致しません。\n")
                 + target);
    QCOMPARE(window().toast_label()->text(), QStringLiteral("反映結果を確認できません"));
    QVERIFY(window().status_var() != QStringLiteral("設定反映済み"));
    // The check failed, so the editor's text is not taken as the file's contents.
    QVERIFY(window().modified()); // the editor's text is not what the file holds
}

void ApplySafetyTest::closing_during_an_apply_asks()
{
    start_with("A=1\n");
    qputenv("FAKE_PKEXEC_MODE", "slow");
    qputenv("FAKE_PKEXEC_DELAY_SECONDS", "1");
    // The second answer declines the close question.
    dialogs().answers = {true, false};
    window().apply_to_path();
    QVERIFY(window().running_task());
    // A running task makes on_close ask; declined, it returns false and the window stays.
    QVERIFY(!window().on_close());
    QCOMPARE(dialogs().shown.last().title, QStringLiteral("終了確認"));
    QVERIFY(dialogs().shown.last().text.startsWith(QStringLiteral("設定の反映またはALSA Hostの再起動を実行中です。")));
    wait_for_the_run();
    QVERIFY(window().on_close()); // nothing under way and nothing unsaved: closes at once
}

QTEST_MAIN(ApplySafetyTest)
#include "tst_apply_safety.moc"
