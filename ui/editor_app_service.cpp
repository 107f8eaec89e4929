#include "ui/editor_app.h"
#include "ui/styles.h"
#include "ui/ui_post.h"

#include "core/files/paths.h"
#include "core/host/status_report.h"
#include "core/host/units.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <QPushButton>
#include <algorithm>
#include <utility>

namespace {

// The longest that start-up state queries wait for the window's first paint.
constexpr int START_UP_QUERY_DELAY_MS = 300;

// The file whose unit the header follows: the path field's text, if any.
std::optional<QString> config_path_from_field(const QString &field_text)
{
    const QString trimmed = field_text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return normalize_config_path(trimmed);
}

} // namespace

void EditorApp::refresh_service_state()
{
    const std::optional<QString> config_path = config_path_from_field(path_var());
    ++refreshes_under_way_;
    if (queries_released_ && !start_up_answer_pending_) {
        _start_service_refresh(config_path);
        return;
    }
    if (!queries_released_ && deferred_refreshes_.empty()) // a window never shown still gets its answers
        QTimer::singleShot(START_UP_QUERY_DELAY_MS, this, &EditorApp::_start_deferred_refreshes);
    deferred_refreshes_.push_back(config_path);
}

void EditorApp::_start_deferred_refreshes()
{
    queries_released_ = true;
    if (start_up_answer_pending_)
        return; // systemd is being asked already; its answer serves them
    for (const std::optional<QString> &config_path : std::exchange(deferred_refreshes_, {}))
        _start_service_refresh(config_path);
}

// The refreshes asked for while the start-up detection was under way are answered from what
// systemd told it, moments ago, instead of asking again.
void EditorApp::_answer_deferred_refreshes(const HostServiceSelection &selection)
{
    start_up_answer_pending_ = false;
    for (const std::optional<QString> &config_path : std::exchange(deferred_refreshes_, {})) {
        const ServiceRefresh refresh = service_refresh_from(selection, config_path);
        _finish_service_refresh(refresh.service_name, refresh.label);
    }
}

void EditorApp::_start_service_refresh(const std::optional<QString> &config_path)
{
    run_detached(
        this,
        [config_path] {
            lower_this_thread_priority();
            return compute_service_refresh(config_path);
        },
        [](EditorApp &window, ServiceRefresh refresh) {
            window._finish_service_refresh(refresh.service_name, refresh.label);
        });
}

void EditorApp::_finish_service_refresh(const std::optional<QString> &service_name, const QString &label)
{
    refreshes_under_way_ = std::max(0, refreshes_under_way_ - 1);
    header_status_label_->setText(label);
    apply_named_style(header_status_label_, service_state_style(label), fonts_);
    const bool found = service_name.has_value();
    apply_restart_button_->setEnabled(found);
    restart_button_->setEnabled(found);
}

void EditorApp::show_status()
{
    show_toast(QStringLiteral("状態確認中..."), QStringLiteral("info"), 2000);
    const std::optional<QString> config_path = config_path_from_field(path_var());
    run_detached(
        this,
        [config_path] {
            lower_this_thread_priority();
            return build_status_report(config_path);
        },
        [](EditorApp &window, QString report) { window._finish_show_status(report); });
}

void EditorApp::_finish_show_status(const QString &body)
{
    _show_text_window(QStringLiteral("Corvane ALSA Host 状態"), body);
    show_toast(QStringLiteral("状態確認完了"), QStringLiteral("success"));
    update_edit_status();
    refresh_service_state();
}
