#pragma once

#include "core/files/paths.h"
#include "support/fake_systemctl.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QObject>

// Base of window suites on a machine with the host installed: a fresh home with the fakes first
// on PATH, the high-quality unit running from hq/ below it, and the window built by start_with
// once the settings file there holds what the test needs.
class HostWindowTestCase : public QObject
{
    Q_OBJECT

protected:
    EditorApp &window() { return *fixture->window; }
    ScriptedDialogs &dialogs() { return *fixture->dialogs; }
    // Writes the settings file and builds the window, which finds and loads it.
    void start_with(const QByteArray &content)
    {
        env->write_file(QStringLiteral("hq/syncalsa_setting.inf"), content);
        fixture = std::make_unique<WindowFixture>(*env);
    }

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeSystemctl> systemctl;
    std::unique_ptr<WindowFixture> fixture;
    QString host_folder, target;

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        systemctl = std::make_unique<FakeSystemctl>(env->path(QStringLiteral("scenario")));
        host_folder = env->path(QStringLiteral("hq"));
        QDir().mkpath(host_folder);
        systemctl->add_running_host(host_folder);
        target = join_path(host_folder, QStringLiteral("syncalsa_setting.inf"));
    }
    void cleanup()
    {
        for (const char *name : {"FAKE_PKEXEC_MODE", "FAKE_PKEXEC_DELAY_SECONDS", "FAKE_PKEXEC_AFTER",
                                 "FAKE_XDG_OPEN_MODE", "FAKE_XDG_OPEN_HANG_SECONDS"})
            qunsetenv(name);
        fixture.reset();
        systemctl.reset();
        env.reset();
    }
};
