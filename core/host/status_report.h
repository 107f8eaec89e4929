#pragma once

#include "core/host/units.h"

#include <QString>
#include <optional>

// The unit that belongs to the file in the path field, or the selected one without a file.
std::optional<QString> choose_service(const std::optional<QString> &config_path, const HostServiceSelection &selection);

// Runs on a worker: the header label for the unit chosen for config_path.
struct ServiceRefresh
{
    std::optional<QString> service_name;
    QString label;
};
ServiceRefresh compute_service_refresh(const std::optional<QString> &config_path);
// The same from what systemd has already answered.
ServiceRefresh service_refresh_from(const HostServiceSelection &selection, const std::optional<QString> &config_path);

// Runs on a worker: the whole status report text (summary, separator, detail).
QString build_status_report(const std::optional<QString> &config_path);
