#pragma once

#include "support/window_fixture.h"

#include <QObject>

// Base of test suites that each want a fresh home and a fresh window per test function.
class WindowTestCase : public QObject
{
    Q_OBJECT

protected:
    EditorApp &window() { return *fixture->window; }
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<WindowFixture> fixture;

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        fixture = std::make_unique<WindowFixture>(*env);
    }
    void cleanup()
    {
        fixture.reset();
        env.reset();
    }
};
