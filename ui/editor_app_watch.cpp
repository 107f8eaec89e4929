#include "ui/editor_app.h"

#include "core/files/paths.h"

#include <QFileSystemWatcher>

// The loaded file on disk: its identity when loaded or applied, a watch for other programs'
// changes, and the question before an apply would overwrite such a change.

void EditorApp::_watch_loaded_file()
{
    if (!file_watcher_) {
        file_watcher_ = new QFileSystemWatcher(this);
        connect(file_watcher_, &QFileSystemWatcher::fileChanged, this, &EditorApp::_on_loaded_file_changed);
    }
    if (const QStringList watched = file_watcher_->files(); !watched.isEmpty())
        file_watcher_->removePaths(watched);
    if (current_path_)
        file_watcher_->addPath(*current_path_);
}

void EditorApp::_record_loaded_identity()
{
    loaded_identity_ = current_path_ ? identify_file(*current_path_) : std::nullopt;
    _watch_loaded_file();
}

bool EditorApp::_changed_on_disk(const QString &path) const
{
    return !loaded_identity_ || identify_file(path) != loaded_identity_;
}

// Only tells: the editor keeps what the user has. A file replaced by a rename is watched anew.
void EditorApp::_on_loaded_file_changed(const QString &path)
{
    if (current_path_ && path == *current_path_ && !file_watcher_->files().contains(path) && is_regular_file(path))
        file_watcher_->addPath(path);
    if (running_task_ || !current_path_ || path != *current_path_ || !_changed_on_disk(path))
        return;
    show_toast(QStringLiteral("設定ファイルがほかのプログラムによって変更されました"), QStringLiteral("warning"), 6000);
}

// The file that the apply checks and writes: the loaded one as it was loaded, unless another
// program has changed it since and the user still wants to overwrite it.
bool EditorApp::_confirm_target_identity(ApplyRun &run)
{
    const bool is_loaded_file = current_path_ && paths_equal(*current_path_, run.target);
    if (is_loaded_file && _changed_on_disk(run.target)
        && !dialogs().ask_yes_no(this, QStringLiteral("設定ファイルの変更"),
                                 QStringLiteral("読み込んだ後に、設定ファイルがほかのプログラムによって"
                                                "変更されています。\n\n%1\n\n上書きしますか？")
                                     .arg(run.target),
                                 Dialogs::Default::no))
        return false;
    // Unchanged, the file as loaded; else the file as it is now, which the user has just accepted.
    const std::optional<FileIdentity> now = identify_file(run.target);
    if (now) {
        run.expected_device = now->device;
        run.expected_inode = now->inode;
    }
    return true;
}
