#include "ui/editor_app.h"
#include "ui/styles.h"
#include "ui/ui_post.h"

#include "core/host/units.h"

#include <QLabel>

// After a restart that systemd accepted, the unit is followed until it runs and stays up or
// has failed; the header shows each state seen, and a unit that did not start is an error.

RestartFollowResult EditorApp::_follow_restart_on_worker(const QPointer<EditorApp> &window, const QString &unit)
{
    return follow_restart(unit, [window, unit](const UnitRunState &state) {
        post_to_window(window, [unit, state](EditorApp &target) { target._show_followed_state(state); });
    });
}

void EditorApp::_show_followed_state(const UnitRunState &state)
{
    ServiceInfo info;
    info.exists = true;
    info.active_state = state.active_state;
    const QString label = service_state_label(info);
    header_status_label_->setText(label);
    apply_named_style(header_status_label_, service_state_style(label), fonts_);
}

bool EditorApp::_report_failed_start(const QString &title, const QString &unit,
                                     const std::optional<RestartFollowResult> &follow)
{
    if (!follow || follow->started)
        return false;
    show_toast(QStringLiteral("ALSA Hostが起動しませんでした"), QStringLiteral("error"));
    dialogs().show_error(this, title, describe_failed_start(unit, *follow));
    return true;
}
