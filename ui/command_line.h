#pragma once

#include <QString>

#include <optional>

// Reads the command line as every Qt program does: --help and --version print and end the
// process with status 0, an unknown option ends it with status 1; the one optional FILE is returned.
// It needs no display, so it runs before the application object exists.
std::optional<QString> parse_command_line(int argc, char **argv);
