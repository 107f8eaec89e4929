/*
 * Saves the editor text to the temporary output file, takes automatic and manual backups, and
 * opens the backup folder with xdg-open. Failures end in a toast plus an error dialog, and each
 * backup that lands emits backups_changed so listeners can refresh. Opening the folder is split in
 * two: open_backup_folder checks directories and the program on the window's thread, then hands
 * the command to a worker through run_detached. _finish_open_backup_folder then reports the
 * outcome back on the window.
 */
#include "ui/editor_app.h"

#include "core/apply/backup_files.h"
#include "core/files/os_error.h"
#include "core/files/paths.h"
#include "core/files/text_io.h"
#include "core/host/command_runner.h"
#include "ui/ui_post.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>

// Returns true only when the write succeeded; on failure modified_ and the status line stay as
// they were.
bool EditorApp::save_to_output(bool show_notice)
{
    try {
        ensure_dirs();
        // Replaced whole: a privileged copy under way reads the old or the new text, never half.
        write_text_file_atomically(OUTPUT_FILE(), get_editor_text());
    } catch (const std::exception &failure) {
        show_toast(QStringLiteral("一時保存失敗"), QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Save Error"),
                             QStringLiteral("保存に失敗しました。\n") + failure_text(failure));
        return false;
    }
    modified_ = false;
    set_clean_state(QStringLiteral("一時保存済み"), QStringLiteral("一時保存済み"),
                    QStringLiteral("StatusQuiet.TLabel"));
    if (show_notice)
        show_toast(QStringLiteral("一時保存完了"), QStringLiteral("success"));
    return true;
}

void EditorApp::make_user_backup(const QString &source)
{
    // There is no try here: a failure of ensure_dirs or of the copy propagates to the caller, and
    // no signal is emitted because the guard does not exist yet.
    ensure_dirs();
    // A missing source is no error: nothing is copied and no signal goes out.
    if (!QFileInfo::exists(source))
        return;
    const QString taken = copy_to_new_backup(source, BACKUP_AUTO_DIR(), AUTO_BACKUP_PREFIX, backup_time_stamp());
    const auto announce = qScopeGuard([this] { emit backups_changed(); }); // taken, even if the rotation fails
    cleanup_auto_backups(taken);
}

void EditorApp::cleanup_auto_backups(const QString &just_taken)
{
    ensure_dirs();
    rotate_auto_backups(BACKUP_AUTO_DIR(), AUTO_BACKUP_KEEP_COUNT, just_taken);
}

void EditorApp::create_manual_backup()
{
    try {
        ensure_dirs();
        // The backup holds the editor text encoded as UTF-8, not the file on disk, so unapplied
        // edits are included.
        write_new_backup(BACKUP_MANUAL_DIR(), MANUAL_BACKUP_PREFIX, backup_time_stamp(), get_editor_text().toUtf8());
    } catch (const std::exception &failure) {
        show_toast(QStringLiteral("バックアップ作成失敗"), QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Backup Error"),
                             QStringLiteral("バックアップ作成に失敗しました。\n") + failure_text(failure));
        return;
    }
    // Reached only after the write succeeded; a failed write returned above without the signal.
    emit backups_changed();
    show_toast(QStringLiteral("バックアップ作成完了"), QStringLiteral("success"));
    update_edit_status();
}

void EditorApp::open_backup_folder()
{
    const QString failed_toast = QStringLiteral("バックアップを開けませんでした");
    const QString folder = BACKUP_MANUAL_DIR();
    auto fail = [&](const QString &toast, const QString &message) {
        show_toast(toast, QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Error"), message);
    };
    try {
        ensure_dirs();
    } catch (const std::exception &failure) {
        fail(failed_toast, QStringLiteral("フォルダを開けませんでした。\n") + failure_text(failure));
        return;
    }
    if (!is_folder(folder)) {
        fail(QStringLiteral("バックアップフォルダを作成できませんでした"),
             QStringLiteral("バックアップフォルダを作成できませんでした。\n") + folder);
        return;
    }
    const QString program = QStringLiteral("xdg-open");
    // Checked up front so that a missing xdg-open is reported as ENOENT with its name, instead of
    // as a failed run.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        fail(failed_toast, QStringLiteral("フォルダを開けませんでした。\n") + os_error_text(ENOENT, program));
        return;
    }
    // xdg-open may wait for a file manager to start: never on the window's thread.
    run_detached(
        this,
        [program, folder] {
            // Runs on the worker, with 10 as the limit handed to run_command; the result reaches
            // the window through the second lambda.
            return run_command({program, folder}, 10);
        },
        [](EditorApp &window, CommandResult result) {
            window._finish_open_backup_folder(result.exit_code, result.output);
        });
}

void EditorApp::_finish_open_backup_folder(int code, const QString &output)
{
    if (code == 0) {
        show_toast(QStringLiteral("バックアップを開きました"), QStringLiteral("success"));
        return;
    }
    const QString failed_toast = QStringLiteral("バックアップを開けませんでした");
    show_toast(failed_toast, QStringLiteral("error"));
    // 124 is read as the run having hit its time limit, which gets its own message instead of the
    // output.
    if (code == 124) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("フォルダを開く処理がタイムアウトしました。"));
        return;
    }
    // Output that is only whitespace counts as none, so the dialog says (no output) rather than
    // showing a blank.
    const QString shown = output.trimmed();
    dialogs().show_error(this, QStringLiteral("Error"),
                         QStringLiteral("フォルダを開けませんでした。\n\n")
                             + (shown.isEmpty() ? QStringLiteral("(no output)") : shown));
}
