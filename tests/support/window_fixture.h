#pragma once

#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "ui/editor_app.h"

#include <memory>

// The background colour that a widget really paints, read from a picture of it.
QColor painted_background(QWidget *widget);

// A main window built in a temporary home, answering its questions from a script.
// The distribution path points into the temporary home, so detection never sees /etc.
// `demo` builds the window as a demo run builds it.
struct WindowFixture
{
    enum class Start { detected, as_built }; // as_built: the start-up answer may still be on its way
    explicit WindowFixture(const TestEnvironment &env, bool demo = false, Start start = Start::detected);

    ScriptedDialogs *dialogs = nullptr; // owned by the window
    std::unique_ptr<EditorApp> window;

    // Waits until the units have been asked about and the answer is acted on (start-up included).
    void wait_for_detection(int timeout_ms = 20000);
    // Waits until every state query under way has reached the header.
    void settle(int timeout_ms = 20000);
};
