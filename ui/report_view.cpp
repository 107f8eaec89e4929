/*
 * Builds the read-only text view of the report windows in one call, with its font, colours,
 * spacing and margin all set before any text arrives.
 */
#include "ui/report_view.h"

#include "ui/text_view.h"

#include <QPlainTextEdit>

QPlainTextEdit *make_report_view(QWidget *parent, const QString &accessible_name, const QFont &font)
{
    auto *view = new QPlainTextEdit(parent);
    view->setAccessibleName(accessible_name);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setUndoRedoEnabled(false);
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(QStringLiteral("#ffffff")));
    palette.setColor(QPalette::Text, QColor(QStringLiteral("#202020")));
    view->setPalette(palette);
    // This must come after setFont, because set_line_spacing gives the view a fresh document that
    // takes the view's current font.
    set_line_spacing(view, 3);
    view->document()->setDocumentMargin(6);
    view->setReadOnly(true);
    return view;
}
