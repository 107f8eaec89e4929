#include "ui/busy_cursor.h"
#include "ui/editor_app.h"
#include "ui/ui_post.h"

#include "core/apply/shell_script.h"
#include "core/files/paths.h"
#include "core/files/text_io.h"
#include "core/host/command_runner.h"
#include "core/host/detection.h"

namespace {

const QString APPLY_ONLY_LABEL = QStringLiteral("設定のみ反映");
const QString APPLY_RESTART_LABEL = QStringLiteral("反映して再起動（推奨）");
const QString SERVICE_NOT_FOUND_TOAST = QStringLiteral("ALSA Hostサービスが見つかりません");
const QString BUSY_TEXT = QStringLiteral("別の処理を実行中です。");

// The unit that owns the target file, asked of systemd afresh.
std::optional<QString> unit_for_target(const QString &target)
{
    const HostServiceSelection selection = detect_host_service_blocking();
    return service_for_config_path(target, selection.selected, selection.infos);
}

} // namespace

std::optional<QString> EditorApp::_target_path_from_entry()
{
    const QString typed = path_var().trimmed();
    if (typed.isEmpty()) {
        show_toast(QStringLiteral("設定ファイルを選択してください"), QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("反映先の設定ファイルが選択されていません。"));
        return std::nullopt;
    }
    const QString path = normalize_config_path(typed);
    set_path_var(path);
    if (!is_regular_file(path)) {
        show_toast(QStringLiteral("設定ファイルが見つかりません"), QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("設定ファイルが見つかりません。\n") + path);
        return std::nullopt;
    }
    return path;
}

bool EditorApp::_confirm_manual_target(const QString &path, bool restart)
{
    if (path_source != QLatin1String("manual"))
        return true;
    const QString action = restart ? QStringLiteral("反映してからALSA Hostを再起動") : QStringLiteral("反映");
    return dialogs().ask_yes_no(
        this, QStringLiteral("手動選択した設定ファイル"),
        QStringLiteral("手動で選択した設定ファイルへ%1します。\n\n%2\n\n続行しますか？").arg(action, path));
}

// The copy is prepared only once a second job is known not to be running: a refused
// request must not rewrite the temporary copy that the running job is about to copy.
static bool refuse_when_busy(EditorApp &window)
{
    if (!window.running_task)
        return false;
    window.dialogs().show_warning(&window, QStringLiteral("Busy"), BUSY_TEXT);
    return true;
}

static void back_up_target(EditorApp &window, const QString &target)
{
    try {
        window.make_user_backup(target);
    } catch (const std::exception &) {
        window.show_toast(QStringLiteral("バックアップ作成失敗"), QStringLiteral("warning"));
    }
}

void EditorApp::apply_to_path()
{
    const std::optional<QString> target = _target_path_from_entry();
    if (!target || !_confirm_manual_target(*target, false))
        return;
    if (!dialogs().ask_yes_no(this, APPLY_ONLY_LABEL,
                              QStringLiteral("現在のテキスト内容を選択中の設定ファイルへ反映します。\n\n反映先:\n%1\n\n"
                                             "ALSA Hostは再起動しません。\n管理者認証画面が表示される場合があります。\n"
                                             "実行しますか？")
                                  .arg(*target)))
        return;
    if (refuse_when_busy(*this) || !save_to_output(false))
        return;
    back_up_target(*this, *target);
    _apply_output_to_path(*target, false);
}

void EditorApp::apply_and_restart()
{
    const std::optional<QString> target = _target_path_from_entry();
    if (!target || !_confirm_manual_target(*target, true))
        return;
    const std::optional<QString> unit = unit_for_target(*target);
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
                           "\n\n反映先:\n%1\n\n再起動対象:\n%2\n\n再生中の音声は停止します。\n"
                           "管理者認証画面が表示される場合があります。\n\n実行しますか？")
                .arg(*target, *unit)))
        return;
    if (refuse_when_busy(*this) || !save_to_output(false))
        return;
    back_up_target(*this, *target);
    _apply_output_to_path(*target, true);
}

void EditorApp::_apply_output_to_path(const QString &path, bool restart)
{
    if (refuse_when_busy(*this))
        return;
    std::optional<QString> unit;
    if (restart) {
        unit = unit_for_target(path);
        if (!unit) {
            show_toast(SERVICE_NOT_FOUND_TOAST, QStringLiteral("error"));
            dialogs().show_error(this, QStringLiteral("Error"),
                                 QStringLiteral("Corvane ALSA Hostサービスを検出できませんでした。"));
            return;
        }
    }
    QString script;
    try {
        // pkexec starts its command in the administrator's home folder: a relative target
        // must be made absolute here, or another file of the same name would be replaced.
        script = shell_script_for_apply(
            ApplyPlan{.source = OUTPUT_FILE(), .target = absolute_path(path), .unit = unit, .restart = restart});
    } catch (const ScriptRefused &refusal) {
        show_toast(SERVICE_NOT_FOUND_TOAST, QStringLiteral("error"));
        dialogs().show_error(this, QStringLiteral("Error"), QString::fromUtf8(refusal.what()));
        return;
    }
    const QString label = restart ? APPLY_RESTART_LABEL : APPLY_ONLY_LABEL;
    set_busy(true);
    show_toast(restart ? QStringLiteral("反映して再起動中...") : QStringLiteral("設定反映中..."),
               QStringLiteral("info"), 4000);
    run_detached(
        this,
        [script] {
            return run_command({QStringLiteral("pkexec"), QStringLiteral("bash"), QStringLiteral("-c"), script}, 60);
        },
        [label, path, restart](EditorApp &window, CommandResult result) {
            window._finish_apply(label, result.exit_code, result.output.trimmed(), path, restart);
        });
}

void EditorApp::_finish_apply(const QString &label, int code, const QString &output, const QString &path, bool restart)
{
    set_busy(false);
    if (code != 0) {
        update_edit_status();
        show_toast(restart ? QStringLiteral("反映または再起動失敗") : QStringLiteral("設定反映失敗"),
                   QStringLiteral("error"));
        dialogs().show_error(this, label,
                             QStringLiteral("失敗しました。\n\n")
                                 + (output.isEmpty() ? QStringLiteral("(no output)") : output));
        return;
    }
    const QString applied_status = QStringLiteral("設定反映済み");
    const QString applied_label = QStringLiteral("反映済み");
    const QString applied_style = QStringLiteral("StatusSuccess.TLabel");
    modified = false;
    set_clean_state(applied_status, applied_label, applied_style);
    try {
        const QString applied = read_text_file(path);
        original_text = applied;
        set_editor_text(applied);
    } catch (const std::exception &) {
        // Success stands; the editor keeps its text when the target cannot be read back.
    }
    modified = false;
    set_clean_state(applied_status, applied_label, applied_style);
    if (restart) {
        refresh_service_state();
        show_toast(QStringLiteral("反映して再起動完了"), QStringLiteral("success"));
    } else {
        show_toast(QStringLiteral("設定のみ反映完了"), QStringLiteral("success"));
    }
    dialogs().show_info(this, label, QStringLiteral("完了しました。"));
}
