/*
 * Implements Dialogs with Qt's blocking static QMessageBox and QFileDialog calls;
 * make_message_box_dialogs gives the window this default when its setup brings no other Dialogs.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

class MessageBoxDialogs final : public Dialogs
{
public:
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &text, Default default_answer) override
    {
        // Default::no makes No the button that Enter presses; Default::yes leaves Yes as the
        // default.
        const auto default_button = default_answer == Default::no ? QMessageBox::No : QMessageBox::Yes;
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, default_button)
               == QMessageBox::Yes;
    }
    void show_info(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox::information(parent, title, text);
    }
    void show_warning(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox::warning(parent, title, text);
    }
    void show_error(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox::critical(parent, title, text);
    }
    QString ask_open_file(QWidget *parent, const QString &title, const QString &folder,
                          const QStringList &filters) override
    {
        // QFileDialog takes its filters as one string split by ";;", e.g. {"Text (*.txt)", "All
        // (*)"} becomes "Text (*.txt);;All (*)".
        return QFileDialog::getOpenFileName(parent, title, folder, filters.join(QStringLiteral(";;")));
    }
};

} // namespace

std::unique_ptr<Dialogs> make_message_box_dialogs() { return std::make_unique<MessageBoxDialogs>(); }
