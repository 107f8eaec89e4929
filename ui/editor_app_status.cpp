#include "ui/editor_app.h"
#include "ui/styles.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

namespace {

const QString MODIFIED_STATUS_TEXT = QStringLiteral("未反映の変更あり");
const QString MODIFIED_LABEL_TEXT = QStringLiteral("変更あり");
const QString MODIFIED_LABEL_STYLE = QStringLiteral("StatusModified.TLabel");
const QString BUSY_STATUS_TEXT = QStringLiteral("処理中");

// The toast's look is fixed but for its two colours.
QString toast_style_sheet(const QString &background, const QString &foreground)
{
    return QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid #9ca3af;"
                          " padding: 4px 10px; }")
        .arg(background, foreground);
}

} // namespace

void EditorApp::set_clean_state(const QString &status_text, const std::optional<QString> &label_text,
                                const QString &label_style)
{
    clean_status_text = status_text;
    clean_label_text = label_text.value_or(status_text);
    clean_label_style = label_style;
    if (!modified)
        update_edit_status();
}

void EditorApp::update_edit_status()
{
    if (!status_label || !modified_label)
        return;
    if (modified) {
        status_label->setText(MODIFIED_STATUS_TEXT);
        modified_label->setText(MODIFIED_LABEL_TEXT);
        apply_named_style(modified_label, MODIFIED_LABEL_STYLE, *this);
    } else {
        status_label->setText(clean_status_text);
        modified_label->setText(clean_label_text);
        apply_named_style(modified_label, clean_label_style, *this);
    }
}

void EditorApp::set_busy(bool busy)
{
    running_task = busy;
    if (busy_bar)
        busy_bar->setVisible(busy);
    if (busy) {
        if (status_label)
            status_label->setText(BUSY_STATUS_TEXT);
    } else {
        update_edit_status();
    }
}

std::pair<QString, QString> EditorApp::_toast_colors(const QString &kind)
{
    if (kind == QLatin1String("error"))
        return {QStringLiteral("#fde2e2"), QStringLiteral("#991b1b")};
    if (kind == QLatin1String("warning"))
        return {QStringLiteral("#fff4cc"), QStringLiteral("#92400e")};
    if (kind == QLatin1String("info"))
        return {QStringLiteral("#e0f2fe"), QStringLiteral("#075985")};
    return {QStringLiteral("#e8f5e9"), QStringLiteral("#166534")};
}

void EditorApp::show_toast(const QString &message, const QString &kind, int duration)
{
    if (!toast_label)
        return;
    toast_after_id.stop();
    const auto [background, foreground] = _toast_colors(kind);
    toast_label->setText(message);
    toast_label->setStyleSheet(toast_style_sheet(background, foreground));
    toast_label->show();
    _place_toast();
    toast_label->raise();
    if (duration > 0)
        toast_after_id.start(duration);
}

void EditorApp::hide_toast()
{
    toast_after_id.stop();
    if (toast_label)
        toast_label->hide();
}

// Top-right corner of the space that the editor fills: 28 px in from the right, 10 px down.
void EditorApp::_place_toast()
{
    if (!toast_label || !editor_frame || toast_label->isHidden())
        return;
    toast_label->adjustSize();
    const QRect area = editor_frame->contentsRect();
    toast_label->move(area.x() + area.width() - 28 - toast_label->width(), area.y() + 10);
}
