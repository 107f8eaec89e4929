#include "ui/busy_cursor.h"
#include "ui/editor_app.h"

#include "core/host/detection.h"

void EditorApp::auto_detect_config(bool silent)
{
    const QString title = QStringLiteral("自動検出");
    if (modified_ && !silent
        && !dialogs().ask_yes_no(this, title,
                                 QStringLiteral("未保存の変更があります。設定ファイルを自動検出して開き直しますか？")))
        return;

    const HostServiceSelection selection = detect_host_service_blocking();
    const DetectedConfig found =
        detect_config_path(selection.selected, selection.infos, remembered_path_, distribution_config_path_);
    if (found.path) {
        const std::optional<QString> toast =
            silent ? std::nullopt : std::optional(QStringLiteral("設定ファイル自動検出完了"));
        load_from_path(*found.path, toast, found.source, false);
        return;
    }

    if (!current_path_) {
        set_path_var(QString());
        set_clean_state(QStringLiteral("設定ファイル未検出"), QStringLiteral("未検出"),
                        QStringLiteral("StatusError.TLabel"));
    }
    refresh_service_state();
    if (silent)
        return;
    show_toast(QStringLiteral("設定ファイルを検出できませんでした"), QStringLiteral("warning"));
    if (dialogs().ask_yes_no(this, title,
                             QStringLiteral("syncalsa_setting.infを自動検出できませんでした。\n"
                                            "ファイルを手動で選択しますか？")))
        browse_inf();
}
