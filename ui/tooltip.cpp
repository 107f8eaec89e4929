/*
 * Shows a hint label after the pointer has rested on a widget for delay milliseconds. An Enter
 * event restarts the single-shot timer, and a Leave event or a mouse press cancels the timer and
 * closes any label that is showing. At most one label exists at a time, and tipwindow tracks it.
 */
#include "ui/tooltip.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace {

constexpr int WRAP_LENGTH = 320;

} // namespace

ToolTip::ToolTip(QWidget *widget, const QString &text, int delay)
    : QObject(widget), widget(widget), text(text), delay(delay)
{
    after_id.setSingleShot(true);
    connect(&after_id, &QTimer::timeout, this, &ToolTip::_show);
    widget->installEventFilter(this);
}

bool ToolTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget) {
        switch (event->type()) {
        case QEvent::Enter: _schedule(); break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress: _hide(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolTip::_schedule()
{
    _cancel();
    after_id.start(delay);
}

void ToolTip::_cancel() { after_id.stop(); }

void ToolTip::_show()
{
    // An open label or an empty text means there is nothing to show.
    if (tipwindow || text.isEmpty())
        return;
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    // A Qt::ToolTip label is a top-level window, so it is placed in global coordinates: 18 px to
    // the right of the widget's left edge and 8 px below its bottom.
    const QPoint position(corner.x() + 18, corner.y() + widget->height() + 8);

    auto *label = new QLabel(text, widget, Qt::ToolTip);
    // close() then deletes the label, and the QPointer tipwindow clears itself once the deletion
    // happens.
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(0); // a framed label would otherwise indent its text by half an "x"
    label->setStyleSheet(QStringLiteral("QLabel { background-color: #fff8d7; color: #222222;"
                                        " border: 1px solid #222222; padding: 5px 8px; }"));
    // Long lines break between words at the wrap length, which is the text's own width inside
    // the padding and border; line breaks in the text stay.
    label->ensurePolished();
    // This measures the text's widest line at its natural width, with its own line breaks kept.
    const int text_width =
        label->fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft, text).width();
    if (text_width > WRAP_LENGTH) {
        // The difference between the two widths is what the padding and border add. For example, a
        // 400 px text with a 418 px size hint gives 18, so the fixed width becomes 338.
        const int box_around_text = label->sizeHint().width() - text_width;
        label->setWordWrap(true);
        label->setFixedWidth(WRAP_LENGTH + box_around_text);
    }
    label->adjustSize();
    label->move(position);
    label->show();
    tipwindow = label;
}

void ToolTip::_hide()
{
    _cancel();
    if (tipwindow) {
        tipwindow->close();
        // Deletion on close is deferred, so tipwindow is cleared here; otherwise a quick re-entry
        // would still see the old label and skip showing a new one.
        tipwindow = nullptr;
    }
}
