#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

// One word for bash: bare when it holds only safe characters, else in single quotes.
QString shell_quote(const QString &word);
QString quote_path(const QString &path);

// Refusal of shell_script_for_apply: a restart was asked for without a unit.
class ScriptRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The script that the administrator's bash runs: check, back up, copy, maybe restart.
// A relative path starting with "-" is written with "./" in front, so cp cannot take it
// for options.
QString shell_script_for_apply(const QString &src, const QString &dst, const std::optional<QString> &service_name,
                               bool restart = false);
