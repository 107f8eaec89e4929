#pragma once

#include <QString>

#include <chrono>
#include <functional>

// The run state of a unit as `systemctl show` tells it.
struct UnitRunState
{
    QString active_state, sub_state, result;
    int restarts = 0; // NRestarts: restarts systemd made by itself since the unit last started
};

UnitRunState query_unit_run_state(const QString &unit);

// How a restart ended once followed: the unit runs and stays up, or it did not start.
struct RestartFollowResult
{
    bool started = false;
    UnitRunState last;
    QString journal; // the unit's last log lines, read as the user; only when not started
};

struct RestartFollowTiming
{
    std::chrono::milliseconds poll{200};
    std::chrono::milliseconds stable{1000}; // running this long without a restart counts as up
    std::chrono::milliseconds limit{10000};
};

// `systemctl restart` returns as soon as the job is queued, so a unit that crashes on its new
// settings looks restarted. This asks about it a few times until it has run for a while, or
// has failed, or systemd restarts it again and again; each state seen goes to seen().
RestartFollowResult follow_restart(const QString &unit, const std::function<void(const UnitRunState &)> &seen,
                                   const RestartFollowTiming &timing = {});

// The last 20 lines of the unit's log, or one line saying they could not be read.
QString read_unit_journal(const QString &unit);

// The text of the error dialog for a unit that did not start.
QString describe_failed_start(const QString &unit, const RestartFollowResult &follow);
