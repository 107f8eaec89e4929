/*
 * Follows a systemd unit after a restart by polling systemctl show. The follow ends as started
 * once the unit stays active with no further restart for timing.stable, and as failed when
 * has_failed says so or timing.limit passes. A failed or timed-out follow also carries the last 20
 * journal lines. describe_failed_start turns the final state and that journal into a Japanese
 * report.
 */
#include "core/host/restart_follow.h"

#include "core/host/command_runner.h"
#include "core/host/units.h"

#include <QStringList>

#include <optional>
#include <thread>

namespace {

// With restarts_at_start 3, a count of 5 is a failure; auto-restart counts as failure whenever the
// absolute count is at least 1, without subtracting the baseline.
bool has_failed(const UnitRunState &state, int restarts_at_start)
{
    // Restarting again and again: systemd restarts it by itself, or waits to do so once more;
    // NRestarts counts from the restart that the editor asked for.
    return state.active_state == QLatin1String("failed") || state.restarts - restarts_at_start >= 2
           || (state.sub_state == QLatin1String("auto-restart") && state.restarts >= 1);
}

} // namespace

UnitRunState query_unit_run_state(const QString &unit)
{
    // Waits at most 5 seconds. A missing ActiveState reads as "unknown", and a missing or
    // non-numeric NRestarts reads as 0.
    const CommandResult result = run_command(
        {QStringLiteral("systemctl"), QStringLiteral("show"), unit, QStringLiteral("--property=ActiveState"),
         QStringLiteral("--property=SubState"), QStringLiteral("--property=Result"),
         QStringLiteral("--property=NRestarts"), QStringLiteral("--no-pager")},
        5);
    const QMap<QString, QString> values = parse_systemctl_show(result.output);
    return {values.value(QStringLiteral("ActiveState"), QStringLiteral("unknown")),
            values.value(QStringLiteral("SubState")), values.value(QStringLiteral("Result")),
            values.value(QStringLiteral("NRestarts")).toInt()};
}

RestartFollowResult follow_restart(const QString &unit, const std::function<void(const UnitRunState &)> &seen,
                                   const RestartFollowTiming &timing)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timing.limit;
    RestartFollowResult follow;
    follow.last = query_unit_run_state(unit);
    // The restart count at the first reading is the baseline for has_failed and for being up.
    const int restarts_at_start = follow.last.restarts;
    clock::time_point up_since{};
    bool up_before = false;
    for (;;) {
        // Called for every state read, including the first one and the one that ends the follow.
        seen(follow.last);
        if (has_failed(follow.last, restarts_at_start))
            break;
        // Being up needs the unit active with no restart since the baseline. Once a restart has
        // happened the unit can never be up again, so the follow ends by failure or deadline.
        const bool up =
            follow.last.active_state == QLatin1String("active") && follow.last.restarts == restarts_at_start;
        // The stable period starts again after any reading that is not up: with stable 3 s and
        // poll 1 s, up readings at 0, 1, 2 and 3 s return at the fourth.
        if (up && !up_before)
            up_since = clock::now();
        up_before = up;
        if (up && clock::now() - up_since >= timing.stable) {
            follow.started = true;
            return follow;
        }
        // Checked after the stability test, so a unit that becomes stable on the last reading
        // still counts as started.
        if (clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(timing.poll);
        follow.last = query_unit_run_state(unit);
    }
    // Only a failed or timed-out follow reads the journal; a started one returns without it.
    follow.journal = read_unit_journal(unit);
    return follow;
}

QString read_unit_journal(const QString &unit)
{
    const CommandResult result = run_command({QStringLiteral("journalctl"), QStringLiteral("-u"), unit,
                                              QStringLiteral("-n"), QStringLiteral("20"), QStringLiteral("--no-pager")},
                                             10);
    // Hints and "-- No entries --" are all that a user who may not read the log gets.
    QStringList lines = result.output.trimmed().split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) {
        return line.startsWith(QLatin1String("Hint:")) || line.trimmed() == QLatin1String("-- No entries --");
    });
    // A nonzero journalctl exit, or nothing left after the filter, gives the fixed note instead of
    // the output.
    if (result.exit_code != 0 || lines.join(QString()).trimmed().isEmpty())
        return QStringLiteral(
            "（ログを読めませんでした。このユーザーにはシステムのログを読む権限がない可能性があります）");
    return lines.join(QLatin1Char('\n'));
}

QString describe_failed_start(const QString &unit, const RestartFollowResult &follow)
{
    const UnitRunState &state = follow.last;
    // State failed, sub_state failed and an empty result give "状態: failed (failed)" and "結果: -".
    QString text = QStringLiteral("ALSA Hostが起動しませんでした。\n\nユニット: %1\n状態: %2%3\n結果: %4\n")
                       .arg(unit, state.active_state,
                            state.sub_state.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(state.sub_state),
                            state.result.isEmpty() ? QStringLiteral("-") : state.result);
    // For start-limit-hit, advice naming this unit's reset-failed command is added.
    if (state.result == QLatin1String("start-limit-hit"))
        text += QStringLiteral("\nsystemdは再起動の試行を止めました。`systemctl reset-failed %1` で状態を戻してから、"
                               "もう一度再起動してください。\n")
                    .arg(unit);
    return text + QStringLiteral("\n最新のログ:\n") + follow.journal;
}
