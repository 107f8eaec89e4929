// Starts an apply whose authentication never ends, then closes the window the way the
// window manager does, and leaves through the program's own exit path.
#include "support/window_fixture.h"
#include "ui/editor_application.h"

#include <QTimer>

int main(int argc, char **argv)
{
    EditorApplication application(argc, argv);
    TestEnvironment env;
    const QString target = env.write_file(QStringLiteral("syncalsa_setting.inf"), "A=1\n");
    WindowFixture fixture(env);
    EditorApp &window = *fixture.window;
    window.show();
    window.set_path_var(target);
    fixture.dialogs->answers = {true, true};
    QTimer::singleShot(0, &window, &EditorApp::apply_to_path);
    QTimer::singleShot(300, &window, [&window] {
        if (!window.running_task())
            end_editor_process(3); // the apply never started: the test must fail
        window.close();
    });
    end_editor_process(application.exec());
}
