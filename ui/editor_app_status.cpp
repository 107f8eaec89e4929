/*
 * Forwards the window's status and toast operations to the status line and toast widgets. The only
 * state kept here is running_task_, which set_busy writes and which the restart and file-change
 * handlers read to detect a running task.
 */
#include "ui/editor_app.h"

#include "ui/status_line.h"
#include "ui/toast.h"

// The status line and the toast own their state; the window's operations forward to them.

void EditorApp::set_clean_state(const QString &status_text, const std::optional<QString> &label_text,
                                const QString &label_style)
{
    status_line_->set_clean_state(status_text, label_text, label_style);
    // With unsaved edits, the edit indicator is left alone, so a clean status text never hides the
    // modified mark.
    if (!modified_)
        update_edit_status();
}

void EditorApp::update_edit_status() { status_line_->show_edit_state(modified_); }

void EditorApp::set_busy(bool busy)
{
    // Other operations check running_task_ to refuse to start while a task runs.
    running_task_ = busy;
    status_line_->set_busy(busy, modified_);
}

std::pair<QString, QString> EditorApp::_toast_colors(const QString &kind) { return Toast::colors(kind); }

void EditorApp::show_toast(const QString &message, const QString &kind, int duration)
{
    toast_->show(message, kind, duration);
}

void EditorApp::hide_toast() { toast_->hide(); }

QString EditorApp::status_var() const { return status_line_->status_text(); }
// The accessors below hand out the inner widgets and timer; ownership stays with the status line
// and the toast.
QTimer &EditorApp::toast_after_id() { return toast_->timer(); }
QLabel *EditorApp::toast_label() const { return toast_->label(); }
QLabel *EditorApp::status_label() const { return status_line_->status_label(); }
QLabel *EditorApp::modified_label() const { return status_line_->modified_label(); }
QProgressBar *EditorApp::busy_bar() const { return status_line_->busy_bar(); }
QFrame *EditorApp::status_frame() const { return status_line_; }
