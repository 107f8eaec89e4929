#pragma once

#include <QApplication>

// Whether a display server is named at all; without one the toolkit could only abort.
bool display_configured();

// Whether CORVANE_DEMO=1 asks for a demo run (scripts/run --demo sets it with its sandbox).
bool demo_requested();

// The application object: names the program for the desktop, and keeps a failure in an
// event handler from ending the program.
class EditorApplication : public QApplication
{
public:
    EditorApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Ends the process once the event loop is over. Workers still waiting for their programs
// (an authentication dialog left open) are abandoned, not joined.
[[noreturn]] void end_editor_process(int status);
