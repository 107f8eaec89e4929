#pragma once

#include "core/host/units.h"

#include <QCursor>
#include <QGuiApplication>

// The busy cursor for as long as the window blocks its own thread.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Unit detection on the window's thread (start-up, detect, apply, restart), under the busy cursor.
inline HostServiceSelection detect_host_service_blocking()
{
    BusyCursor busy;
    return detect_host_service();
}
