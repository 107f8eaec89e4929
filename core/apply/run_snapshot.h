#pragma once

#include <QString>

// The text that one confirmed apply writes, in a file of its own that nothing else writes: the
// privileged run can start long after the question (the authentication dialog waits for the
// user), and a temporary save meanwhile must not change what reaches the settings file.
// Made with a fresh name ("syncalsa_setting.inf.run-XXXXXX") in folder, readable by its owner
// only; the caller removes it after the run. Throws OsError.
QString write_run_snapshot(const QString &folder, const QString &text);
