#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// Every modal question, message and file choice of the window goes through here, so that
// tests can answer them; the program uses QMessageBox and QFileDialog.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // A question whose wrong answer loses data defaults to No: Enter then keeps what is there.
    enum class Default { yes, no };
    virtual bool ask_yes_no(QWidget *parent, const QString &title, const QString &text,
                            Default default_answer = Default::yes) = 0;
    virtual void show_info(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void show_warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void show_error(QWidget *parent, const QString &title, const QString &text) = 0;
    // Empty when the user cancels. filters are in QFileDialog's "Name (*.ext)" form.
    virtual QString ask_open_file(QWidget *parent, const QString &title, const QString &folder,
                                  const QStringList &filters) = 0;
};

std::unique_ptr<Dialogs> make_message_box_dialogs();
