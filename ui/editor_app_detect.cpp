#include "ui/busy_cursor.h"
#include "ui/editor_app.h"
#include "ui/status_line.h"
#include "ui/ui_post.h"

#include "core/files/paths.h"
#include "core/files/settings_file_read.h"
#include "core/host/detection.h"

#include <QFrame>
#include <QPlainTextEdit>

namespace {

// A question that fails on its way (no thread or memory to be had) reads as systemd knowing
// neither unit: the worker posts no answer when it throws, and the window would wait for good.
HostServiceSelection units_or_none()
{
    try {
        return detect_host_service();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

// Asking systemd about the units takes up to seconds per unit, so it runs on a worker. Until
// its answer arrives the window repaints and can be closed, but takes no other action: the
// buttons and the path field are disabled, the editor is read-only and the cursor is busy.
void EditorApp::_detect_host_service_then(std::function<void(const HostServiceSelection &)> next)
{
    _begin_wait();
    run_detached(
        this, [] { return units_or_none(); },
        [next = std::move(next)](EditorApp &window, HostServiceSelection selection) {
            window._end_wait();
            next(selection);
        });
}

void EditorApp::_begin_wait(bool busy_cursor)
{
    detecting_ = true;
    if (busy_cursor)
        wait_cursor_.emplace();
    path_frame_->setEnabled(false);
    btn_frame_->setEnabled(false);
    text_->setReadOnly(true);
}

void EditorApp::_end_wait()
{
    detecting_ = false;
    wait_cursor_.reset();
    path_frame_->setEnabled(true);
    btn_frame_->setEnabled(true);
    text_->setReadOnly(false);
}

void EditorApp::auto_detect_config(bool silent)
{
    const QString title = QStringLiteral("自動検出");
    if (modified_ && !silent
        && !dialogs().ask_yes_no(this, title,
                                 QStringLiteral("未保存の変更があります。設定ファイルを自動検出して開き直しますか？")))
        return;
    _show_detection_activity();
    _detect_host_service_then([this, silent](const HostServiceSelection &selection) {
        _finish_auto_detect(
            detect_config_path(selection.selected, selection.infos, remembered_path_, distribution_config_path_),
            silent);
    });
}

// The silent detection of start-up, asked before the window is built: the answer decides what
// the window shows first, and the units answer, and the file they point to is read, while the
// window is being built. A file that cannot be read there is read again by the load, which
// reports the failure as any load does.
void EditorApp::_start_up_detection_ask()
{
    start_up_answer_pending_ = true;
    run_detached(
        this,
        [remembered = remembered_path_, distribution = distribution_config_path_] {
            const HostServiceSelection selection = units_or_none();
            StartUpDetection answer{detect_config_path(selection.selected, selection.infos, remembered, distribution),
                                    std::nullopt, selection};
            if (answer.found.path) {
                try {
                    answer.file = read_settings_file(normalize_config_path(*answer.found.path));
                } catch (const std::exception &) {
                    // the load reads it again and tells why it cannot
                }
            }
            return answer;
        },
        [](EditorApp &window, StartUpDetection answer) {
            window._end_wait();
            window._finish_auto_detect(answer.found, true, std::move(answer.file));
            window._answer_deferred_refreshes(answer.units);
        });
}

// Once the window is built: it waits as auto_detect_config(true) does, but takes the busy
// cursor only after its first paint, and only if the answer has not come by then.
void EditorApp::_start_up_detection_wait()
{
    _show_detection_activity();
    _begin_wait(false);
}

void EditorApp::_show_detection_activity()
{
    if (!current_path_)
        status_line_->show_activity(QStringLiteral("設定ファイルを検出中"));
}

void EditorApp::_finish_auto_detect(const DetectedConfig &found, bool silent,
                                    std::optional<SettingsFileRead> read_ahead)
{
    const QString title = QStringLiteral("自動検出");
    if (found.path) {
        const std::optional<QString> toast =
            silent ? std::nullopt : std::optional(QStringLiteral("設定ファイル自動検出完了"));
        if (read_ahead)
            _show_read_file(normalize_config_path(*found.path), std::move(*read_ahead), toast, found.source);
        else
            load_from_path(*found.path, toast, found.source, false);
        update_edit_status(); // a load that failed leaves the state it found, not the activity
        return;
    }

    if (!current_path_) {
        set_path_var(QString());
        set_clean_state(QStringLiteral("設定ファイル未検出"), QStringLiteral("未検出"),
                        QStringLiteral("StatusError.TLabel"));
    }
    update_edit_status();
    refresh_service_state();
    if (silent)
        return;
    show_toast(QStringLiteral("設定ファイルを検出できませんでした"), QStringLiteral("warning"));
    if (dialogs().ask_yes_no(this, title,
                             QStringLiteral("syncalsa_setting.infを自動検出できませんでした。\n"
                                            "ファイルを手動で選択しますか？")))
        browse_inf();
}
