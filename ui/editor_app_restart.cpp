/*
 * Restarts the host service with pkexec and systemctl. restart_host first runs service detection.
 * _continue_restart then picks the unit, asks the user, refuses while another task runs, and
 * starts the command on a worker. After a zero exit, the worker also follows the restart. The pair
 * of results comes back to the window, where _finish_restart clears the busy state, refreshes the
 * status and reports success or failure.
 */
#include "ui/editor_app.h"
#include "ui/ui_post.h"

#include "core/files/paths.h"
#include "core/host/command_runner.h"
#include "core/host/detection.h"
#include "core/host/privileged_outcome.h"

#include <utility>

void EditorApp::restart_host()
{
    _detect_host_service_then([this](const HostServiceSelection &selection) { _continue_restart(selection); });
}

void EditorApp::_continue_restart(const HostServiceSelection &selection)
{
    const QString title = QStringLiteral("ALSA Host再起動");
    const QString typed = path_var().trimmed();
    // An empty field uses the detected selection. A typed path chooses the unit that serves that
    // config file, given the detected selection and service infos.
    const std::optional<QString> unit =
        typed.isEmpty() ? selection.selected
                        : service_for_config_path(normalize_config_path(typed), selection.selected, selection.infos);
    if (!unit) {
        show_toast(QStringLiteral("ALSA Hostサービスが見つかりません"), QStringLiteral("error"));
        dialogs().show_error(this, title, QStringLiteral("Corvane ALSA Hostサービスを検出できませんでした。"));
        refresh_service_state();
        return;
    }
    if (!dialogs().ask_yes_no(
            this, title,
            QStringLiteral("Corvane ALSA Hostを再起動します。\n\n再起動対象:\n%1\n\n再生中の音声は停止します。\n"
                           "設定変更を反映する場合は、保存・反映済みであることを確認してください。\n\n"
                           "管理者認証画面が表示されます。\n再起動しますか？")
                .arg(*unit)))
        return;
    // The busy check comes after the confirmation dialog, so a task started while the dialog was
    // open still blocks this one.
    if (running_task_) {
        dialogs().show_warning(this, QStringLiteral("Busy"), QStringLiteral("別の処理を実行中です。"));
        return;
    }
    set_busy(true);
    show_toast(QStringLiteral("ALSA Host再起動中..."), QStringLiteral("info"), 4000);
    const QString service_name = *unit;
    // The QPointer becomes null if the window is destroyed while the worker runs. It is passed to
    // the follow step, which runs on the worker.
    const QPointer<EditorApp> guard(this);
    run_detached(
        this,
        [service_name, guard] {
            const CommandResult result = run_command(
                {QStringLiteral("pkexec"), QStringLiteral("systemctl"), QStringLiteral("restart"), service_name}, 60);
            std::optional<RestartFollowResult> follow;
            // The restart is followed only when the command succeeded; otherwise follow stays
            // empty.
            if (result.exit_code == 0)
                follow = _follow_restart_on_worker(guard, service_name);
            return std::make_pair(result, follow);
        },
        [service_name](EditorApp &window, std::pair<CommandResult, std::optional<RestartFollowResult>> outcome) {
            // Stored for _finish_restart, which takes it out with std::exchange.
            window.restart_follow_ = outcome.second;
            window._finish_restart(outcome.first.exit_code, outcome.first.output.trimmed());
        });
    // _finish_restart reads restarted_unit_ to name the unit in a failed-start report.
    restarted_unit_ = service_name;
}

void EditorApp::_finish_restart(int code, const QString &output)
{
    const QString title = QStringLiteral("ALSA Host再起動");
    set_busy(false);
    refresh_service_state();
    update_edit_status();
    // std::exchange empties restart_follow_, so a later finish cannot reuse this follow result.
    const std::optional<RestartFollowResult> follow = std::exchange(restart_follow_, std::nullopt);
    // A zero exit whose follow result reports a failed start ends with that report instead of the
    // success message.
    if (code == 0 && _report_failed_start(title, restarted_unit_, follow))
        return;
    if (code == 0) {
        show_toast(QStringLiteral("ALSA Host再起動完了"), QStringLiteral("success"));
        dialogs().show_info(this, title, QStringLiteral("再起動しました。"));
    } else {
        show_toast(QStringLiteral("ALSA Host再起動失敗"), QStringLiteral("error"));
        dialogs().show_error(this, title, privileged_failure_text(code, output));
    }
}
