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

// cp would read a word starting with "-" as options. Such a path can only be
// relative, and "./" in front names the same file while ending the option reading.
QString option_safe_path(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

QString script_path_word(const QString &path) { return quote_path(option_safe_path(path)); }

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

QString shell_script_for_apply(const QString &src, const QString &dst, const std::optional<QString> &service_name,
                               bool restart)
{
    if (restart && (!service_name || service_name->isEmpty()))
        throw ScriptRefused("Corvane ALSA Host service was not found");
    const QString src_q = script_path_word(src);
    const QString dst_q = script_path_word(dst);
    const QString bak_q = script_path_word(dst + QStringLiteral(".bak"));
    QStringList lines{
        QStringLiteral("set -e"),
        QStringLiteral("test -f %1").arg(dst_q),
        QStringLiteral("cp %1 %2").arg(dst_q, bak_q),
        QStringLiteral("cp %1 %2").arg(src_q, dst_q),
    };
    if (restart)
        lines << QStringLiteral("systemctl restart %1").arg(shell_quote(*service_name));
    return lines.join(QLatin1Char('\n'));
}
