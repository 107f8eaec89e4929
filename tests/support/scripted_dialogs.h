#pragma once

#include "ui/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

// Answers the window's modal questions from a script and records everything it was shown.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Shown
    {
        QString kind; // "question", "info", "warning", "error", "open"
        QString title;
        QString text;
        bool default_no = false; // questions only: No is the default button
    };

    QList<bool> answers; // consumed in order by ask_yes_no; "no" once used up
    QStringList chosen_files; // consumed in order by ask_open_file; cancel once used up
    QList<Shown> shown;
    QString last_open_folder;
    QStringList last_open_filters;

    bool ask_yes_no(QWidget *, const QString &title, const QString &text, Default default_answer) override;
    void show_info(QWidget *, const QString &title, const QString &text) override;
    void show_warning(QWidget *, const QString &title, const QString &text) override;
    void show_error(QWidget *, const QString &title, const QString &text) override;
    QString ask_open_file(QWidget *, const QString &title, const QString &folder, const QStringList &filters) override;

    // The texts shown of one kind, in order.
    QStringList texts(const QString &kind) const;
};
