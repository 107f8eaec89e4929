/*
 * Parses the command line, checks for a display, then builds the application and main window, runs
 * the event loop and ends the process.
 */
#include "ui/command_line.h"
#include "ui/editor_app.h"
#include "ui/editor_application.h"

#include <cstdio>
#include <utility>

int main(int argc, char **argv)
{
    // Parsed before the display check, so --help works without a display.
    const std::optional<QString> start_file = parse_command_line(argc, argv); // ends the process for --help
    if (!display_configured()) {
        std::fputs("corvane-alsa-editor: no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    EditorApplication application(argc, argv);
    int status = 0;
    // The catch covers both the window's construction and the event loop.
    try {
        EditorSetup setup;
        setup.demo = demo_requested();
        setup.start_file = start_file;
        EditorApp window(std::move(setup));
        window.show();
        status = application.exec();
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "corvane-alsa-editor: cannot start: %s\n", failure.what());
        return 1;
    }
    // The window has already been destroyed when its scope closed. end_editor_process never
    // returns.
    end_editor_process(status);
}
