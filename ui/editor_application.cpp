/*
 * Checks the environment for a display and for the demo flag, defines the application object that
 * logs exceptions from event handlers, and ends the process without running destructors.
 */
#include "ui/editor_application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

bool display_configured()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true; // an explicit platform (offscreen, xcb, wayland) reports for itself
    // Either X11 or Wayland is enough.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Only the exact value "1" asks for a demo; any other value does not.
bool demo_requested() { return qEnvironmentVariable("CORVANE_DEMO") == QLatin1String("1"); }

EditorApplication::EditorApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("corvane-alsa-editor"));
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QStringLiteral("com.corvane.AlsaHostSettingEditor"));
}

// An exception from any event handler is written to stderr, and the event counts as unhandled; the
// event loop keeps running.
bool EditorApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "corvane-alsa-editor: %s\n", failure.what());
    } catch (...) {
        std::fputs("corvane-alsa-editor: unexpected failure in an event handler\n", stderr);
    }
    return false;
}

void end_editor_process(int status)
{
    std::fflush(nullptr);
    // _Exit runs no destructors or exit handlers, so buffered output is flushed first or it would
    // be lost.
    std::_Exit(status);
}
