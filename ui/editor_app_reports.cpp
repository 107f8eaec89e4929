#include "ui/editor_app.h"
#include "ui/text_view.h"

#include <QGridLayout>
#include <QPlainTextEdit>

QWidget *EditorApp::_show_text_window(const QString &title, const QString &body)
{
    // Owned by the main window, so it goes when the main window goes; deleted when closed.
    auto *window = new QWidget(this, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(900, 560);
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    auto *view = new QPlainTextEdit(window);
    view->setAccessibleName(title);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setUndoRedoEnabled(false);
    view->setFont(fonts_.text_font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(QStringLiteral("#ffffff")));
    palette.setColor(QPalette::Text, QColor(QStringLiteral("#202020")));
    view->setPalette(palette);
    set_line_spacing(view, 3);
    view->document()->setDocumentMargin(6);
    view->setPlainText(body);
    view->setReadOnly(true);
    grid->addWidget(view, 0, 0);
    window->show();
    return window;
}
