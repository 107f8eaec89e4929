#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class EditorApp;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The automatic and manual backups, newest first, with the diff of the selected one against
// the editor's text, which follows the editor as it changes. A button puts the selected
// backup into the editor. The list follows the backups the editor takes while it is open. A
// top-level window owned by the main window, deleted when closed.
class BackupHistoryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BackupHistoryWindow(EditorApp &editor);

    QTreeWidget *list() const { return list_; }
    QPlainTextEdit *diff_view() const { return diff_view_; }
    QPushButton *load_button() const { return load_button_; }

private:
    void _build();
    // Lists the backups; the one at keep_path stays selected while it exists, else the newest.
    void _fill_list(const std::optional<QString> &keep_path = std::nullopt);
    void _refill_list();
    void _select(QTreeWidgetItem *item);
    void _show_diff();
    void _load_into_editor();

    EditorApp &editor_;
    QTreeWidget *list_ = nullptr;
    QPlainTextEdit *diff_view_ = nullptr;
    QPushButton *load_button_ = nullptr;
    QTimer diff_after_edit_; // the diff follows the editor once typing pauses
    std::optional<QString> selected_path_;
    std::optional<QString> selected_text_; // the selected backup as read, when it could be
    QString selected_notice_; // what reading it changed, said above its diff
};
