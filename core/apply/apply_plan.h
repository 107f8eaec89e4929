#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What one apply does: copy source over target, then restart the unit when asked.
// The expected device and inode are those of the target as it was loaded and checked;
// the apply refuses a target that is no longer that file. Without both, the identity
// is not checked.
struct ApplyPlan
{
    QString source; // the file the run copies from
    QString target; // absolute path of the settings file
    std::optional<QString> unit = std::nullopt;
    bool restart = false;
    std::optional<quint64> expected_device = std::nullopt;
    std::optional<quint64> expected_inode = std::nullopt;
};
