/*
 * Builds the host unit's status text and header label. detect_host_service asks systemd about both
 * candidates, then choose_service picks the unit for the config path, or the detected one when
 * there is no path. The report joins the candidates summary, a separator and `systemctl status`
 * output. service_refresh_from lets a caller reuse a selection already answered and compute only
 * the label.
 */
#include "core/host/status_report.h"

#include "core/host/command_runner.h"
#include "core/host/detection.h"

namespace {

constexpr int status_timeout_seconds = 15;
constexpr int separator_width = 72;

QString status_detail(const std::optional<QString> &service_name)
{
    // With no unit chosen there is nothing to ask systemctl about, so the detail is a fixed
    // notice.
    if (!service_name)
        return QStringLiteral("Corvane ALSA Host service was not found.");
    const CommandResult status = run_command(
        {QStringLiteral("systemctl"), QStringLiteral("status"), *service_name, QStringLiteral("--no-pager")},
        status_timeout_seconds);
    const QString detail = status.output.trimmed();
    // A run that printed nothing still reports its exit code, so the detail section is never
    // blank.
    if (detail.isEmpty())
        return QStringLiteral("(no output)\nexit code: %1").arg(status.exit_code);
    return detail;
}

} // namespace

std::optional<QString> choose_service(const std::optional<QString> &config_path, const HostServiceSelection &selection)
{
    // With a path, service_for_config_path decides from the detected choice and both records;
    // without one, the detected choice stands.
    if (config_path)
        return service_for_config_path(*config_path, selection.selected, selection.infos);
    return selection.selected;
}

ServiceRefresh compute_service_refresh(const std::optional<QString> &config_path)
{
    return service_refresh_from(detect_host_service(), config_path);
}

ServiceRefresh service_refresh_from(const HostServiceSelection &selection, const std::optional<QString> &config_path)
{
    ServiceRefresh refresh;
    refresh.service_name = choose_service(config_path, selection);
    std::optional<ServiceInfo> info;
    // info stays empty when no unit is chosen, and service_state_label turns that into "not
    // found".
    if (refresh.service_name)
        info = info_for(selection.infos, *refresh.service_name);
    refresh.label = service_state_label(info);
    return refresh;
}

QString build_status_report(const std::optional<QString> &config_path)
{
    const HostServiceSelection selection = detect_host_service();
    const std::optional<QString> service_name = choose_service(config_path, selection);
    // The separator is a line of 72 '=' signs between the summary and the detail.
    return format_service_summary(service_name, selection.infos) + QStringLiteral("\n\n")
           + QString(separator_width, QLatin1Char('=')) + QLatin1Char('\n') + status_detail(service_name);
}
