/*
 * Asks systemd about the two candidate units and turns the answers into records, a selection,
 * header labels and a summary. detect_host_service runs query_service_info for each candidate at
 * once. Each query parses `systemctl show` output and, for a unit that exists, also reads
 * `systemctl cat`. The selection prefers the first active candidate in list order, else the first
 * that exists. service_state_style maps the labels that service_state_label gives, so both must
 * use the same strings.
 */
#include "core/host/units.h"

#include "core/host/command_runner.h"
#include "core/text/lines.h"

#include <future>
#include <vector>

namespace {

constexpr int systemctl_timeout_seconds = 5;

const QString unknown_state = QStringLiteral("unknown");

QString state_or_unknown(const QMap<QString, QString> &properties, const QString &key)
{
    const QString value = properties.value(key);
    // A property that is missing or printed empty reads as "unknown", so a systemctl run that
    // printed nothing gives load_state "unknown" and exists false.
    return value.isEmpty() ? unknown_state : value;
}

// Only these load states mean that systemd knows nothing of the unit; masked or broken units
// exist and may be selected.
bool load_state_exists(const QString &load_state)
{
    return load_state != QStringLiteral("not-found") && load_state != unknown_state && !load_state.isEmpty();
}

QStringList show_arguments(const QString &service_name)
{
    return {QStringLiteral("systemctl"),
            QStringLiteral("show"),
            service_name,
            QStringLiteral("--property=LoadState"),
            QStringLiteral("--property=ActiveState"),
            QStringLiteral("--property=UnitFileState"),
            QStringLiteral("--property=ExecStart"),
            QStringLiteral("--property=WorkingDirectory"),
            QStringLiteral("--property=FragmentPath"),
            QStringLiteral("--no-page")};
}

std::optional<QString> first_candidate(const ServiceInfoMap &infos, bool (*matches)(const ServiceInfo &))
{
    // Candidates are tried in SERVICE_CANDIDATES order, so when both match, the first listed wins.
    for (const QString &name : SERVICE_CANDIDATES) {
        if (matches(info_for(infos, name)))
            return name;
    }
    return std::nullopt;
}

QString candidate_line(const QString &name, const std::optional<QString> &selected_service, const ServiceInfoMap &infos)
{
    const ServiceInfo info = info_for(infos, name);
    // The selected unit gets "*" and the others a space, so the names line up, e.g. "* name:
    // load=loaded, active=active, unit=enabled".
    const QString marker = selected_service == name ? QStringLiteral("*") : QStringLiteral(" ");
    const QString unit_file_state = info.unit_file_state.isEmpty() ? QStringLiteral("-") : info.unit_file_state;
    return QStringLiteral("%1 %2: load=%3, active=%4, unit=%5")
        .arg(marker, name, info.load_state, info.active_state, unit_file_state);
}

} // namespace

// A name missing from the map gives a default record: exists false and both states "unknown".
ServiceInfo info_for(const ServiceInfoMap &infos, const QString &name) { return infos.value(name, ServiceInfo{}); }

QMap<QString, QString> parse_systemctl_show(const QString &text)
{
    QMap<QString, QString> properties;
    for (const QString &line : split_lines(text)) {
        // Splitting at the first '=' keeps any later '=' in the value: "ExecStart=a=b" gives key
        // "ExecStart" and value "a=b". Lines without '=' are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        properties.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return properties;
}

ServiceInfo query_service_info(const QString &service_name)
{
    const CommandResult shown = run_command(show_arguments(service_name), systemctl_timeout_seconds);
    const QMap<QString, QString> properties = parse_systemctl_show(shown.output);
    ServiceInfo info;
    info.name = service_name;
    info.load_state = state_or_unknown(properties, QStringLiteral("LoadState"));
    info.active_state = state_or_unknown(properties, QStringLiteral("ActiveState"));
    info.unit_file_state = properties.value(QStringLiteral("UnitFileState"));
    info.exists = load_state_exists(info.load_state);
    info.exec_start = properties.value(QStringLiteral("ExecStart"));
    info.working_directory = properties.value(QStringLiteral("WorkingDirectory"));
    info.fragment_path = properties.value(QStringLiteral("FragmentPath"));
    // code holds the exit code of `systemctl show` even when the states were filled in.
    info.code = shown.exit_code;
    // `systemctl cat` runs only for units whose load state says they exist.
    if (info.exists) {
        info.unit_text = run_command({QStringLiteral("systemctl"), QStringLiteral("cat"), service_name,
                                      QStringLiteral("--no-pager")},
                                     systemctl_timeout_seconds)
                             .output;
    }
    return info;
}

HostServiceSelection detect_host_service()
{
    // The candidates are asked about at once: each answer waits for systemctl runs, and neither
    // depends on the other. Each unit's own questions keep their order.
    std::vector<std::future<ServiceInfo>> answers;
    for (const QString &name : SERVICE_CANDIDATES)
        answers.push_back(std::async(std::launch::async, query_service_info, name));
    HostServiceSelection selection;
    for (qsizetype index = 0; index < SERVICE_CANDIDATES.size(); ++index)
        selection.infos.insert(SERVICE_CANDIDATES[index], answers[std::size_t(index)].get());
    // Active wins over merely existing: if only the second candidate is active, it is chosen even
    // when the first exists.
    selection.selected = first_candidate(
        selection.infos, [](const ServiceInfo &info) { return info.active_state == QStringLiteral("active"); });
    if (!selection.selected)
        selection.selected = first_candidate(selection.infos, [](const ServiceInfo &info) { return info.exists; });
    return selection;
}

QString service_state_label(const std::optional<ServiceInfo> &info)
{
    // Both a missing record and one that does not exist read "not found".
    if (!info || !info->exists)
        return QStringLiteral("not found");
    const QString &state = info->active_state;
    if (state == QStringLiteral("active"))
        return QStringLiteral("running");
    // failed and deactivating count as stopped along with inactive.
    if (state == QStringLiteral("inactive") || state == QStringLiteral("failed")
        || state == QStringLiteral("deactivating"))
        return QStringLiteral("stopped");
    // An empty state reads "unknown"; any other state, such as "activating", is passed through
    // unchanged.
    if (state.isEmpty())
        return unknown_state;
    return state;
}

QString service_state_style(const QString &label)
{
    if (label == QStringLiteral("running"))
        return QStringLiteral("HeaderInfoRunning.TLabel");
    if (label == QStringLiteral("stopped"))
        return QStringLiteral("HeaderInfoStopped.TLabel");
    if (label == QStringLiteral("not found"))
        return QStringLiteral("HeaderInfoError.TLabel");
    // Every other label, including passed-through states, gets the unknown style.
    return QStringLiteral("HeaderInfoUnknown.TLabel");
}

QString format_service_summary(const std::optional<QString> &selected_service, const ServiceInfoMap &infos)
{
    // With no selection, the first line reads "(not found)".
    QStringList lines = {
        QStringLiteral("Detected service: %1").arg(selected_service.value_or(QStringLiteral("(not found)"))),
        QString(),
        QStringLiteral("Service candidates:"),
    };
    for (const QString &name : SERVICE_CANDIDATES)
        lines.append(candidate_line(name, selected_service, infos));
    return lines.join(QLatin1Char('\n'));
}
