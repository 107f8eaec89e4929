#pragma once

#include "core/host/units.h"

#include <QString>
#include <QStringList>
#include <optional>

inline const QStringList ENV_CONFIG_PATH_NAMES = {QStringLiteral("CORVANE_ALSA_CONFIG_PATH")};
inline const QStringList ENV_CONFIG_DIR_NAMES = {QStringLiteral("CORVANE_ALSA_CONFIG_DIRECTORY"),
                                                 QStringLiteral("DEFAULT_CONFIG_DIRECTORY")};
inline const QString VINDLE_CONFIG_PATH = QStringLiteral("/etc/vindle/corvane/syncalsa_setting.inf");

// A detected settings file and where it came from ("environment:NAME", "service:UNIT",
// "vindle-compatible", "remembered"); no path and an empty source when nothing was found.
struct DetectedConfig
{
    std::optional<QString> path;
    QString source;
};

DetectedConfig environment_config_candidate();
void _append_unique_path(QStringList &items, const std::optional<QString> &path);
QStringList service_candidate_directories(const ServiceInfo &info);

// distribution_path is VINDLE_CONFIG_PATH except in tests.
DetectedConfig detect_config_path(const std::optional<QString> &selected_service, const ServiceInfoMap &infos,
                                  const std::optional<QString> &remembered_path = std::nullopt,
                                  const QString &distribution_path = VINDLE_CONFIG_PATH);

std::optional<QString> service_for_config_path(const QString &path, const std::optional<QString> &selected_service,
                                               const ServiceInfoMap &infos);
