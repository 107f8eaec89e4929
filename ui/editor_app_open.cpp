/*
 * Opens a settings file in the editor, either from a file dialog or from the path typed in the
 * path field. Both routes write the path back to the field and call load_from_path. load_from_path
 * asks before discarding unsaved edits, reads the file, and reports a missing or unreadable file
 * with a toast and an error dialog. On success, _show_read_file records the path, the reading loss
 * and the file identity. It then re-targets the file watch, replaces the editor text, marks the
 * state clean and refreshes the service header.
 */
#include "ui/editor_app.h"

#include "core/files/os_error.h"
#include "core/files/paths.h"
#include "core/files/reading_loss.h"
#include "core/files/settings_file_read.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>

namespace {

// Where the file dialog starts: the field's folder, else the loaded file's, else home.
QString browse_start_folder(const QString &field_text, const std::optional<QString> &current_path)
{
    QString folder;
    // Typed text wins even when a file is loaded. A folder that no longer exists falls back to
    // home.
    if (!field_text.trimmed().isEmpty())
        folder = parent_folder(normalize_config_path(field_text));
    else if (current_path)
        folder = parent_folder(*current_path);
    if (folder.isEmpty() || !is_folder(folder))
        folder = home_folder();
    return folder;
}

} // namespace

void EditorApp::browse_inf()
{
    const QString folder = browse_start_folder(path_var(), current_path_);
    const QString chosen =
        dialogs().ask_open_file(this, QStringLiteral("Open syncalsa_setting.inf"), folder,
                                {QStringLiteral("INF files (*.inf)"), QStringLiteral("All files (*)")});
    // A cancelled dialog returns an empty path, which leaves the field and the editor unchanged.
    if (chosen.isEmpty())
        return;
    set_path_var(chosen);
    load_from_path(chosen, QStringLiteral("設定ファイルを開きました"), QStringLiteral("manual"), true);
}

void EditorApp::open_from_entry()
{
    // Taken when the button is pressed, so the success toast shows the time of the request, not
    // the time the load ended.
    const QString pressed_at = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    const QString typed = path_var().trimmed();
    // An empty field is not an error: after an info toast, the file dialog opens instead.
    if (typed.isEmpty()) {
        show_toast(QStringLiteral("設定ファイルを選択してください"), QStringLiteral("info"));
        browse_inf();
        return;
    }
    const QString path = normalize_config_path(typed);
    // The normalized path replaces what was typed before the load starts, even if the load then
    // fails.
    set_path_var(path);
    load_from_path(path, QStringLiteral("再読込完了 %1").arg(pressed_at), QStringLiteral("manual"), true);
}

void EditorApp::load_from_path(const QString &path_value, const std::optional<QString> &toast_message,
                               const std::optional<QString> &source, bool confirm_modified)
{
    const QString path = normalize_config_path(path_value);
    // Callers that pass confirm_modified false replace unsaved edits without asking.
    if (confirm_modified && modified_
        && !dialogs().ask_yes_no(this, QStringLiteral("開く / 再読込"),
                                 QStringLiteral("未保存の変更があります。開き直しますか？")))
        return;

    SettingsFileRead file;
    try {
        file = read_settings_file(path);
    } catch (const OsError &error) {
        if (error.error_number() == ENOENT) {
            show_toast(QStringLiteral("ファイルが見つかりません"), QStringLiteral("error"));
            dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("ファイルが見つかりません。\n") + path);
        } else {
            show_toast(QStringLiteral("読み込みに失敗しました"), QStringLiteral("error"));
            dialogs().show_error(this, QStringLiteral("Error"),
                                 QStringLiteral("読み込みに失敗しました。\n") + error.description());
        }
        return;
    }
    _show_read_file(path, std::move(file), toast_message, source);
}

// The rest of a load, once the file has been read.
void EditorApp::_show_read_file(const QString &path, SettingsFileRead file, const std::optional<QString> &toast_message,
                                const std::optional<QString> &source)
{
    // current_path_ must be set before _watch_loaded_file, which watches whatever current_path_
    // names.
    current_path_ = path;
    loaded_loss_ = file.loss;
    loaded_identity_ = std::move(file.identity);
    _watch_loaded_file();
    // An empty or absent source keeps the previous one. Only the first load with no source falls
    // back to "manual".
    if (source && !source->isEmpty())
        path_source_ = *source;
    else if (path_source_.isEmpty())
        path_source_ = QStringLiteral("manual");
    set_path_var(path);
    original_text_ = std::move(file.text);
    set_editor_text(original_text_);
    // Cleared after the text is set, so a load always ends unmodified.
    modified_ = false;
    _remember_config_path(path);
    set_clean_state(QStringLiteral("設定ファイル読込済み"), QStringLiteral("読込済み"),
                    QStringLiteral("StatusQuiet.TLabel"));
    // A warning that the file's bytes will not survive an apply outranks a success notice.
    if (loaded_loss_.any())
        show_toast(describe_reading_loss(loaded_loss_), QStringLiteral("warning"), 8000);
    else if (toast_message && !toast_message->isEmpty() && last_replacement_exact_)
        show_toast(*toast_message, QStringLiteral("success"));
    // refresh_service_state reads the path field, which has just been set to this file, so the
    // header follows the newly loaded file.
    refresh_service_state();
}
