#include "ui/editor_app.h"
#include "ui/report_view.h"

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

    QPlainTextEdit *view = make_report_view(window, title, fonts_.text_font);
    view->setPlainText(body);
    grid->addWidget(view, 0, 0);
    window->show();
    return window;
}
