#pragma once

#include <QString>
#include <QStringList>

// Exit code and combined output of one outside command: 124 marks a time-out,
// 1 a program that could not run, -N a program ended by signal N.
struct CommandResult
{
    int exit_code = 0;
    QString output;
};

// Runs args directly (no shell) with the caller's standard input; stdout then stderr.
// Never throws. Blocks the calling thread at most about timeout_seconds, except for a
// program that may not be killed at its time-out (other rights): it is then waited for and
// reported with exit code 124 and a "StopError" line.
CommandResult run_command(const QStringList &args, int timeout_seconds = 30);
