#pragma once

#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/editor_app.h"

#include <QString>

#include <memory>
#include <optional>

// The background colour that a widget really paints, read from a picture of it.
QColor painted_background(QWidget *widget);

// How a fixture's window starts.
struct WindowOptions
{
    bool demo = false; // built as a demo run builds it
    bool wait_for_start_up = true; // false: the start-up answer may still be on its way
    std::optional<QString> start_file; // a FILE named on the command line: opened, not detected
};

// A main window built in a temporary home, answering its questions from a script.
// The distribution path points into the temporary home, so detection never sees /etc.
struct WindowFixture
{
    explicit WindowFixture(const TestEnvironment &env, const WindowOptions &options = {});

    ScriptedDialogs *dialogs = nullptr; // owned by the window
    std::unique_ptr<EditorApp> window;

    // Waits until the units have been asked about and the answer is acted on (start-up included).
    void wait_for_detection(int timeout_ms = 20000);
    // Waits until every state query under way has reached the header.
    void settle(int timeout_ms = 20000);
};
