/*
 * Stands in for the window's dialogs by recording each call as a Shown entry in order and
 * answering the two asking calls from scripted lists, so a test can read afterwards every title
 * and text the window showed.
 */
#include "support/scripted_dialogs.h"

bool ScriptedDialogs::ask_yes_no(QWidget *, const QString &title, const QString &text, Default default_answer)
{
    shown.append({QStringLiteral("question"), title, text, default_answer == Default::no});
    // Each scripted answer is used once, front first; with the list used up the reply is false, so
    // an unscripted question is declined.
    return answers.isEmpty() ? false : answers.takeFirst();
}

void ScriptedDialogs::show_info(QWidget *, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("info"), title, text});
}

void ScriptedDialogs::show_warning(QWidget *, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("warning"), title, text});
}

void ScriptedDialogs::show_error(QWidget *, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("error"), title, text});
}

QString ScriptedDialogs::ask_open_file(QWidget *, const QString &title, const QString &folder,
                                       const QStringList &filters)
{
    shown.append({QStringLiteral("open"), title, folder});
    last_open_folder = folder;
    last_open_filters = filters;
    // An empty chosen_files list gives a null QString, the cancel answer.
    return chosen_files.isEmpty() ? QString() : chosen_files.takeFirst();
}

QStringList ScriptedDialogs::texts(const QString &kind) const
{
    QStringList result;
    for (const Shown &item : shown)
        if (item.kind == kind)
            result.append(item.text);
    return result;
}
