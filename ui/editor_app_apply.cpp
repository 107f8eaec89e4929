/*
 * Carries the two apply actions from the target in the path field to a privileged copy and back.
 * apply_to_path and apply_and_restart check the target and ask the user; the restart path first
 * asks for the unit that owns the file. _run_apply saves the temporary copy, writes a snapshot of
 * the confirmed text and backs up the target, then _apply_output_to_path runs the generated script
 * under pkexec on a worker. current_run_ holds the run until _finish_apply takes it, removes the
 * snapshot and reads the target back to confirm it holds exactly that text.
 */
#include "ui/editor_app.h"
#include "ui/ui_post.h"

#include "core/apply/apply_plan.h"
#include "core/apply/run_snapshot.h"
#include "core/apply/shell_script.h"
#include "core/files/os_error.h"
#include "core/files/paths.h"
#include "core/files/reading_loss.h"
#include "core/files/text_io.h"
#include "core/host/command_runner.h"
#include "core/host/detection.h"
#include "core/host/privileged_outcome.h"

#include <QFile>

namespace {

// Each label is both the title of its action's dialogs and the ApplyRun label that _finish_apply
// uses for its result messages.
const QString APPLY_ONLY_LABEL = QStringLiteral("設定のみ反映");
const QString APPLY_RESTART_LABEL = QStringLiteral("反映して再起動（推奨）");
const QString SERVICE_NOT_FOUND_TOAST = QStringLiteral("ALSA Hostサービスが見つかりません");
const QString BUSY_TEXT = QStringLiteral("別の処理を実行中です。");

} // namespace

std::optional<QString> EditorApp::_target_path_from_entry()
{
    // Surrounding spaces are dropped; an empty field is reported as both a toast and an error box,
    // and nothing runs.
    const QString typed = path_var().trimmed();
    if (typed.isEmpty()) {
        show_toast(QStringLiteral("設定ファイルを選択してください"), QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("反映先の設定ファイルが選択されていません。"));
        return std::nullopt;
    }
    // The path as normalize_config_path returns it goes back into the field, so the field shows
    // the same path that is checked and later named in the questions.
    const QString path = normalize_config_path(typed);
    set_path_var(path);
    // A path that is_regular_file rejects stops the action with the same toast-and-box pair.
    if (!is_regular_file(path)) {
        show_toast(QStringLiteral("設定ファイルが見つかりません"), QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("設定ファイルが見つかりません。\n") + path);
        return std::nullopt;
    }
    return path;
}

bool EditorApp::_confirm_manual_target(const QString &path, bool restart)
{
    // Only a path chosen by hand needs this extra question; any other path_source_ passes without
    // one.
    if (path_source_ != QLatin1String("manual"))
        return true;
    // The wording follows restart, so the question names the action that will actually run.
    const QString action = restart ? QStringLiteral("反映してからALSA Hostを再起動") : QStringLiteral("反映");
    return dialogs().ask_yes_no(
        this, QStringLiteral("手動選択した設定ファイル"),
        QStringLiteral("手動で選択した設定ファイルへ%1します。\n\n%2\n\n続行しますか？").arg(action, path));
}

// The copy is prepared only once a second job is known not to be running: a refused
// request must not rewrite the temporary copy that the running job is about to copy.
bool EditorApp::_refuse_when_busy()
{
    // True means refused, so callers stop on true.
    if (!running_task_)
        return false;
    dialogs().show_warning(this, QStringLiteral("Busy"), BUSY_TEXT);
    return true;
}

// Without a backup the file's present content would exist nowhere after the apply: the user decides.
bool EditorApp::_back_up_target(const QString &target)
{
    try {
        make_user_backup(target);
        return true;
    } catch (const std::exception &failure) {
        show_toast(QStringLiteral("バックアップ作成失敗"), QStringLiteral("warning"));
        return dialogs().ask_yes_no(this, QStringLiteral("バックアップ作成失敗"),
                                    QStringLiteral("反映前の自動バックアップを作成できませんでした。\n%1\n\n"
                                                   "バックアップなしで反映しますか？")
                                        .arg(failure_text(failure)),
                                    Dialogs::Default::no);
    }
}

// A paragraph for the apply questions when the target is the loaded file and reading it
// changed bytes that the apply will write differently.
QString EditorApp::_reading_loss_notice(const QString &target) const
{
    // Empty unless there was a loss, a file is loaded, and paths_equal holds for it and the
    // target; an empty result leaves its slot in the apply questions blank.
    if (!loaded_loss_.any() || !current_path_ || !paths_equal(*current_path_, target))
        return QString();
    return QStringLiteral("注意: ") + describe_reading_loss(loaded_loss_) + QStringLiteral("\n\n");
}

void EditorApp::apply_to_path()
{
    const std::optional<QString> target = _target_path_from_entry();
    // Either helper has already shown why it stopped, or the user declined, so returning here
    // stays silent.
    if (!target || !_confirm_manual_target(*target, false))
        return;
    if (!dialogs().ask_yes_no(
            this, APPLY_ONLY_LABEL,
            QStringLiteral("現在のテキスト内容を選択中の設定ファイルへ反映します。\n\n反映先:\n%1\n\n"
                           "%2ALSA Hostは再起動しません。\n管理者認証画面が表示される場合があります。\n"
                           "実行しますか？")
                .arg(*target, _reading_loss_notice(*target))))
        return;
    // Apply-only run: no unit and restart false; the other fields start empty, and _run_apply
    // fills the text and snapshot after handing the run to _confirm_target_identity by reference.
    _run_apply({APPLY_ONLY_LABEL, *target, std::nullopt, false, {}, {}, {}, {}});
}

void EditorApp::apply_and_restart()
{
    const std::optional<QString> target = _target_path_from_entry();
    if (!target || !_confirm_manual_target(*target, true))
        return;
    // The unit that owns the target file, asked of systemd afresh.
    _detect_host_service_then([this, target = *target](const HostServiceSelection &selection) {
        // The result may be empty, which the next step treats as no service found.
        _continue_apply_and_restart(target, service_for_config_path(target, selection.selected, selection.infos));
    });
}

void EditorApp::_continue_apply_and_restart(const QString &target, const std::optional<QString> &unit)
{
    // Without a unit no restart is possible: the error points to apply-only, and the shown service
    // state is refreshed.
    if (!unit) {
        show_toast(SERVICE_NOT_FOUND_TOAST, QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("反映して再起動"),
                             QStringLiteral("Corvane ALSA Hostサービスを検出できませんでした。\n"
                                            "設定のみ反映は実行できますが、サービス再起動はできません。"));
        refresh_service_state();
        return;
    }
    if (!dialogs().ask_yes_no(
            this, APPLY_RESTART_LABEL,
            QStringLiteral("現在のテキスト内容を設定ファイルへ反映し、Corvane ALSA Hostを再起動します。"
                           "\n\n反映先:\n%1\n\n再起動対象:\n%2\n\n%3再生中の音声は停止します。\n"
                           "管理者認証画面が表示される場合があります。\n\n実行しますか？")
                .arg(target, *unit, _reading_loss_notice(target))))
        return;
    // Restart run: the unit is set and restart is true, so the script also restarts that unit
    // after the copy.
    _run_apply({APPLY_RESTART_LABEL, target, unit, true, {}, {}, {}, {}});
}

// After the questions: one busy check, the temporary copy, the run's own snapshot of the
// confirmed text, the automatic backup, then the privileged run.
void EditorApp::_run_apply(ApplyRun run)
{
    // Short-circuit order: a busy refusal stops before the identity check or the temporary save
    // runs, and any of the three failing ends the action before the target is touched.
    if (_refuse_when_busy() || !_confirm_target_identity(run) || !save_to_output(false))
        return;
    // Taken after every question and save, so the snapshot and the later read-back use exactly the
    // text on screen when the run began.
    run.confirmed_text = get_editor_text();
    try {
        // A failed snapshot stops before the backup, so no backup is taken for a run that never
        // starts.
        run.snapshot = write_run_snapshot(OUTPUT_DIR(), run.confirmed_text);
    } catch (const std::exception &failure) {
        show_toast(QStringLiteral("一時保存失敗"), QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Save Error"),
                             QStringLiteral("保存に失敗しました。\n") + failure_text(failure));
        return;
    }
    // Declining to go on without a backup removes the snapshot again and shows the editor against
    // the unchanged file.
    if (!_back_up_target(run.target)) {
        QFile::remove(run.snapshot);
        _show_unapplied_state();
        return;
    }
    _apply_output_to_path(std::move(run));
}

void EditorApp::_apply_output_to_path(ApplyRun run)
{
    QString script;
    try {
        // pkexec starts its command in the administrator's home folder: a relative target
        // must be made absolute here, or another file of the same name would be replaced.
        script = shell_script_for_apply(ApplyPlan{.source = run.snapshot,
                                                  .target = absolute_path(run.target),
                                                  .unit = run.unit,
                                                  .restart = run.restart,
                                                  .expected_device = run.expected_device,
                                                  .expected_inode = run.expected_inode});
    } catch (const ScriptRefused &refusal) {
        // A ScriptRefused from shell_script_for_apply ends the run before set_busy: the snapshot
        // is removed and the refusal's message is shown.
        QFile::remove(run.snapshot);
        show_toast(SERVICE_NOT_FOUND_TOAST, QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Error"), QString::fromUtf8(refusal.what()));
        return;
    }
    // Busy from here until _finish_apply; the toast stays 4000 ms, longer than the default 2500.
    set_busy(true);
    show_toast(run.restart ? QStringLiteral("反映して再起動中...") : QStringLiteral("設定反映中..."),
               QStringLiteral("info"), 4000);
    // These are copied out before run moves into current_run_, so the result callback can still
    // rebuild a run if current_run_ is empty by then.
    const QString label = run.label, path = run.target;
    const bool restart = run.restart;
    // Only a restart run hands the worker a unit, so an apply-only run never follows a restart.
    const std::optional<QString> unit = restart ? run.unit : std::nullopt;
    current_run_ = std::move(run);
    // A QPointer becomes null if the window is destroyed while the worker runs.
    const QPointer<EditorApp> guard(this);
    run_detached(
        this,
        [script, unit, guard] {
            // pkexec runs the script through bash -c with administrator rights.
            const CommandResult result =
                run_command({QStringLiteral("pkexec"), QStringLiteral("bash"), QStringLiteral("-c"), script}, 60);
            std::optional<RestartFollowResult> follow;
            // The restart is followed only after a zero exit of a restart run; otherwise follow
            // stays empty.
            if (result.exit_code == 0 && unit)
                follow = _follow_restart_on_worker(guard, *unit);
            return std::make_pair(result, follow);
        },
        [label, path, restart](EditorApp &window,
                               std::pair<CommandResult, std::optional<RestartFollowResult>> outcome) {
            // Parked on the window until _finish_apply takes it back with std::exchange, which
            // also clears it for the next run.
            window.restart_follow_ = outcome.second;
            window._finish_apply(label, outcome.first.exit_code, outcome.first.output.trimmed(), path, restart);
        });
}

// The file was not changed, or not as confirmed: the state follows the editor against the file.
void EditorApp::_show_unapplied_state()
{
    // Recomputed from the text rather than kept, so edits made during the run still count and text
    // equal to the file clears the mark.
    modified_ = get_editor_text() != original_text_;
    update_edit_status();
}

void EditorApp::_finish_apply(const QString &label, int code, const QString &output, const QString &path, bool restart)
{
    set_busy(false);
    // If current_run_ is empty, a run is rebuilt from the callback's label, path and restart, with
    // no unit, text or snapshot, so no snapshot is removed.
    const ApplyRun run = current_run_.value_or(ApplyRun{label, path, std::nullopt, restart, {}, {}, {}, {}});
    current_run_.reset();
    // The snapshot is removed whatever the outcome, before the exit code is looked at.
    if (!run.snapshot.isEmpty())
        QFile::remove(run.snapshot);
    // On a non-zero exit the editor keeps its text, the modified mark is recomputed, and
    // privileged_failure_text builds the message from the code and output.
    if (code != 0) {
        _show_unapplied_state();
        show_toast(restart ? QStringLiteral("反映または再起動失敗") : QStringLiteral("設定反映失敗"),
                   QStringLiteral("error"));
        dialogs().show_error(
            this, label, privileged_failure_text(code, output, QStringLiteral("設定ファイルは変更されていません。")));
        return;
    }
    // A failed or differing read-back has already been reported, so no success message follows.
    if (!_take_applied_text(run))
        return;
    const std::optional<RestartFollowResult> follow = std::exchange(restart_follow_, std::nullopt);
    // Only a restart run with a unit can report a failed start; when it does, the state is
    // refreshed and the success messages are skipped.
    if (restart && run.unit && _report_failed_start(label, *run.unit, follow)) {
        refresh_service_state();
        return;
    }
    // Both successes end in the same info box; only a restart refreshes the service state.
    if (restart) {
        refresh_service_state();
        show_toast(QStringLiteral("反映して再起動完了"), QStringLiteral("success"));
    } else {
        show_toast(QStringLiteral("設定のみ反映完了"), QStringLiteral("success"));
    }
    dialogs().show_info(this, label, QStringLiteral("完了しました。"));
}

// Reads the target back: it must hold exactly the confirmed text. It becomes the loaded text;
// the editor takes it unless the user typed during the run, whose edits stay as unapplied.
bool EditorApp::_take_applied_text(const ApplyRun &run)
{
    QByteArray applied;
    try {
        // A read failure reports the apply as unconfirmed and leaves original_text_ as it was.
        applied = read_file_bytes(run.target);
    } catch (const std::exception &failure) {
        _report_unconfirmed_apply(run, failure_text(failure));
        return false;
    }
    // The bytes just read become the loaded text and its reading loss before they are compared, so
    // the modified mark is measured against what the file now holds.
    original_text_ = decode_text(applied);
    loaded_loss_ = reading_loss(applied);
    // The loaded identity is recorded again only when the target is the file the editor has open.
    if (current_path_ && paths_equal(*current_path_, run.target))
        _record_loaded_identity();
    // Raw bytes are compared with the UTF-8 of the confirmed text, so any byte difference fails,
    // not only a visible one.
    if (applied != run.confirmed_text.toUtf8()) {
        _report_unconfirmed_apply(run,
                                  QStringLiteral("設定ファイルの内容が反映した内容と一致しません。\n") + run.target);
        return false;
    }
    set_clean_state(QStringLiteral("設定反映済み"), QStringLiteral("反映済み"), QStringLiteral("StatusSuccess.TLabel"));
    // The editor is replaced only while it still shows the confirmed text; text typed during the
    // run stays, and _show_unapplied_state then marks it modified.
    if (get_editor_text() == run.confirmed_text)
        set_editor_text(original_text_);
    _show_unapplied_state();
    return true;
}

void EditorApp::_report_unconfirmed_apply(const ApplyRun &run, const QString &detail)
{
    // The modified mark is recomputed before the error, so the state shown matches the editor
    // against original_text_.
    _show_unapplied_state();
    show_toast(QStringLiteral("反映結果を確認できません"), QStringLiteral("error"));
    dialogs().show_error(this, run.label, QStringLiteral("反映後の設定ファイルを確認できませんでした。\n") + detail);
}
