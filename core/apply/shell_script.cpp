#include "core/apply/shell_script.h"

#include <QStringList>

#include <algorithm>
#include <string_view>

namespace {

bool is_bare_shell_char(QChar c)
{
    if (c.unicode() >= 0x80)
        return false;
    const char ascii = c.toLatin1();
    return (ascii >= 'A' && ascii <= 'Z') || (ascii >= 'a' && ascii <= 'z') || (ascii >= '0' && ascii <= '9')
           || std::string_view("@%+=:,./-_").find(ascii) != std::string_view::npos;
}

// Programs read a word starting with "-" as options. Such a path can only be
// relative, and "./" in front names the same file while ending the option reading.
QString option_safe_path(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

QString script_path_word(const QString &path) { return quote_path(option_safe_path(path)); }

// Temporaries live beside the target, so that the final moves stay on its file system.
QString temporary_template_beside(const QString &target)
{
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    return target.left(slash + 1) + QStringLiteral(".corvane-apply.XXXXXX");
}

// Refuses a target that is no longer the file that was loaded; fd 3 holds the opened target.
QString identity_check(const ApplyPlan &plan)
{
    const QString expected = QStringLiteral("%1:%2").arg(*plan.expected_device).arg(*plan.expected_inode);
    const QString refusal = QStringLiteral("The settings file was replaced after it was loaded; nothing was written.");
    return QStringLiteral("test \"$(stat -L -c %d:%i /dev/fd/3)\" = %1 || { echo %2 >&2; exit 1; }")
        .arg(shell_quote(expected), shell_quote(refusal));
}

// The source is read with the rights of the user who asked, so that the administrator
// never reads for that user a file the user could not read. PKEXEC_UID 0 is an
// administrator who asked: read as is, like an unset PKEXEC_UID or the
// administrator's own.
QStringList source_reading(const QString &source_word)
{
    return {
        QStringLiteral("if [ \"${PKEXEC_UID:-$EUID}\" = \"$EUID\" ]; then"),
        QStringLiteral("  cat -- %1 >\"$new\"").arg(source_word),
        QStringLiteral("else"),
        QStringLiteral("  setpriv --reuid=\"$PKEXEC_UID\" --regid=\"$(id -g -- \"+$PKEXEC_UID\")\" --init-groups -- "
                       "cat -- %1 >\"$new\"")
            .arg(source_word),
        QStringLiteral("fi"),
    };
}

// With the opened target on fd 3: the new text read into a temporary, the old one kept as
// TARGET.bak, then the new text written into the opened file. A failure removes the
// temporaries. Statuses 126 and 127 are pkexec's own (the script never ran), so a command
// of the script that ends so (not found, not runnable) is told as status 1.
QStringList copy_through_opened_target(const ApplyPlan &plan)
{
    const QString temporary = script_path_word(temporary_template_beside(plan.target));
    QStringList lines{
        QStringLiteral("new= bak="),
        QStringLiteral("trap 'status=$?; rm -f -- \"$new\" \"$bak\"; case $status in 126|127) exit 1;; esac' EXIT"),
        QStringLiteral("new=$(mktemp %1)").arg(temporary),
        QStringLiteral("bak=$(mktemp %1)").arg(temporary),
    };
    lines << source_reading(script_path_word(plan.source));
    lines << QStringList{
        QStringLiteral("cat <&3 >\"$bak\""),
        QStringLiteral("chmod --reference=/dev/fd/3 -- \"$bak\""),
        QStringLiteral("mv -f -T -- \"$bak\" %1").arg(script_path_word(plan.target + QStringLiteral(".bak"))),
        QStringLiteral("cat -- \"$new\" >/dev/fd/3"),
    };
    return lines;
}

} // namespace

QString shell_quote(const QString &word)
{
    if (word.isEmpty())
        return QStringLiteral("''");
    if (std::all_of(word.begin(), word.end(), is_bare_shell_char))
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString quote_path(const QString &path) { return shell_quote(path); }

QString shell_script_for_apply(const ApplyPlan &plan)
{
    if (plan.restart && (!plan.unit || plan.unit->isEmpty()))
        throw ScriptRefused("Corvane ALSA Host service was not found");
    const QString target = script_path_word(plan.target);
    QStringList lines{
        QStringLiteral("set -e"),
        QStringLiteral("test -f %1").arg(target),
        QStringLiteral("exec 3<%1").arg(target),
    };
    if (plan.expected_device && plan.expected_inode)
        lines << identity_check(plan);
    lines << copy_through_opened_target(plan);
    if (plan.restart)
        lines << QStringLiteral("systemctl restart %1").arg(shell_quote(*plan.unit));
    return lines.join(QLatin1Char('\n'));
}
