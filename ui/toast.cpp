/*
 * Shows short notices in a label that is a sibling of the anchor widget, coloured by kind and
 * placed near the anchor's top-right corner. An event filter on the anchor re-places the label
 * whenever the anchor moves or resizes. A single-shot timer hides the label when the duration runs
 * out.
 */
#include "ui/toast.h"

#include <QEvent>
#include <QLabel>

namespace {

// The toast's look is fixed but for its two colours.
QString toast_style_sheet(const QString &background, const QString &foreground)
{
    return QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid #9ca3af;"
                          " padding: 4px 10px; }")
        .arg(background, foreground);
}

} // namespace

// The anchor must have a parent widget, which owns the label. The Toast object itself is parented
// to the anchor and is deleted with it.
Toast::Toast(QWidget *anchor, const QFont &font)
    : QObject(anchor), anchor_(anchor), label_(new QLabel(anchor->parentWidget()))
{
    label_->setFont(font);
    // Its accessible name is its current text, so a screen reader hears every notice.
    label_->setAccessibleDescription(QStringLiteral("通知"));
    label_->hide();
    hide_timer_.setSingleShot(true);
    connect(&hide_timer_, &QTimer::timeout, this, &Toast::hide);
    anchor->installEventFilter(this);
}

std::pair<QString, QString> Toast::colors(const QString &kind)
{
    if (kind == QLatin1String("error"))
        return {QStringLiteral("#fde2e2"), QStringLiteral("#991b1b")};
    if (kind == QLatin1String("warning"))
        return {QStringLiteral("#fff4cc"), QStringLiteral("#92400e")};
    if (kind == QLatin1String("info"))
        return {QStringLiteral("#e0f2fe"), QStringLiteral("#075985")};
    // Any other kind, "success" or an empty string included, gets the green pair.
    return {QStringLiteral("#e8f5e9"), QStringLiteral("#166534")};
}

void Toast::show(const QString &message, const QString &kind, int duration)
{
    // Stopping first keeps an earlier notice's timer from hiding this one early.
    hide_timer_.stop();
    const auto [background, foreground] = colors(kind);
    label_->setText(message);
    label_->setStyleSheet(toast_style_sheet(background, foreground));
    label_->show();
    // Placing has to come after show(), because place() does nothing while the label is hidden.
    place();
    label_->raise();
    if (duration > 0)
        hide_timer_.start(duration);
}

void Toast::hide()
{
    hide_timer_.stop();
    label_->hide();
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == anchor_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QObject::eventFilter(watched, event);
}

// Top-right corner of the editor widget itself: 28 px in from its right edge, 10 px down.
void Toast::place()
{
    // anchor_ is a QPointer, so it turns null if the anchor widget has been destroyed.
    if (!anchor_ || label_->isHidden())
        return;
    label_->adjustSize();
    const QRect area = anchor_->geometry();
    // The anchor's geometry is in its parent's coordinates, which are also the label's. For
    // example, anchor x 10, width 600 and label width 150 give a label x of 10+600-28-150 = 432.
    label_->move(area.x() + area.width() - 28 - label_->width(), area.y() + 10);
}
