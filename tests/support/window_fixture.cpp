/*
 * Builds the editor window with scripted dialogs and a distribution config path inside the test
 * home, then by default waits for start-up detection; both wait helpers poll the window and fail
 * the current test on timeout.
 */
#include "support/window_fixture.h"

#include <QTest>
#include <QWidget>

WindowFixture::WindowFixture(const TestEnvironment &env, const WindowOptions &options)
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The raw pointer is taken before the move, because ownership passes through setup into the
    // window.
    dialogs = scripted.get();
    EditorSetup setup;
    setup.dialogs = std::move(scripted);
    setup.distribution_config_path = env.path(QStringLiteral("etc/vindle/corvane/syncalsa_setting.inf"));
    setup.demo = options.demo;
    setup.start_file = options.start_file;
    window = std::make_unique<EditorApp>(std::move(setup));
    if (options.wait_for_start_up)
        wait_for_detection();
}

// QTRY polls while running the event loop, so queued detection work can finish meanwhile.
void WindowFixture::wait_for_detection(int timeout_ms) { QTRY_VERIFY_WITH_TIMEOUT(!window->detecting(), timeout_ms); }

void WindowFixture::settle(int timeout_ms) { QTRY_VERIFY_WITH_TIMEOUT(window->refreshes_under_way() == 0, timeout_ms); }

QColor painted_background(QWidget *widget)
{
    // Just inside the frame, where no text is drawn.
    return widget->grab().toImage().pixelColor(3, 2);
}
