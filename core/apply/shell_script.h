#pragma once

#include "core/apply/apply_plan.h"

#include <QString>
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

// The script that the administrator's bash runs for a plan. It opens the target once and
// works on that opened file: checks its identity when the plan gives one, keeps its old
// content as TARGET.bak (made under a fresh name and moved over any entry there, so a
// link at that name is replaced, never followed), reads the source with the rights of
// the user that pkexec names in PKEXEC_UID (as is when unset or when that user is the
// administrator), and writes it into the target, which keeps its inode, owner and mode.
// A relative path starting with "-" is written with "./" in front, so no program reads it
// as options.
QString shell_script_for_apply(const ApplyPlan &plan);
