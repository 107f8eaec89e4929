#include "ui/backup_history_window.h"
#include "ui/editor_app.h"

// One history window at a time: asked again, the open one comes forward. A closed one may
// still wait for its deletion, hidden.
void EditorApp::show_backup_history()
{
    if (!history_window_ || !history_window_->isVisible())
        history_window_ = new BackupHistoryWindow(*this);
    if (history_window_->isMinimized())
        history_window_->showNormal();
    else
        history_window_->show();
    history_window_->raise();
    history_window_->activateWindow();
}

// The loaded text stays the file's: the backup's text is an edit like any other, undone in
// one step and written to the file by the next apply.
void EditorApp::load_backup_text(const QString &backup_text)
{
    set_editor_text(backup_text);
    _show_unapplied_state();
    show_toast(QStringLiteral("バックアップを編集欄に読み込みました"), QStringLiteral("info"));
}
