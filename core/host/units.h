#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

inline const QString HIGH_QUALITY_SERVICE_NAME = QStringLiteral("corvane_sync_host2.service");
inline const QString NORMAL_SERVICE_NAME = QStringLiteral("corvane_sync_host.service");
inline const QStringList SERVICE_CANDIDATES = {HIGH_QUALITY_SERVICE_NAME, NORMAL_SERVICE_NAME};

// What systemd told about one candidate unit.
struct ServiceInfo
{
    QString name;
    bool exists = false;
    QString load_state = QStringLiteral("unknown");
    QString active_state = QStringLiteral("unknown");
    QString unit_file_state;
    QString exec_start;
    QString working_directory;
    QString fragment_path;
    QString unit_text;
    int code = 0;
};

// Unit name to record; always read through info_for, since a missing unit reads as not existing.
using ServiceInfoMap = QMap<QString, ServiceInfo>;
ServiceInfo info_for(const ServiceInfoMap &infos, const QString &name);

// The unit that the editor acts on (if any) and what is known of both candidates.
struct HostServiceSelection
{
    std::optional<QString> selected;
    ServiceInfoMap infos;
};

// A key/value pair per line; later keys win. Keys and values are trimmed.
QMap<QString, QString> parse_systemctl_show(const QString &text);
ServiceInfo query_service_info(const QString &service_name);
HostServiceSelection detect_host_service();

QString service_state_label(const std::optional<ServiceInfo> &info);
QString service_state_style(const QString &label);
QString format_service_summary(const std::optional<QString> &selected_service, const ServiceInfoMap &infos);
