// Under a real Wayland compositor: the window is shown, a button's tooltip and a toast show
// over it, and closing the window ends the program with status 0 through its own exit path.
// Each failed check prints one line and ends the program with status 1.
#include "support/window_fixture.h"
#include "ui/editor_application.h"
#include "ui/tooltip.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

constexpr int EXPOSE_TIMEOUT_MS = 10000;

void check(bool passed, const char *what)
{
    if (passed)
        return;
    std::fprintf(stderr, "FAIL: %s\n", what);
    end_editor_process(1);
}

// The pointer resting on the button, as the compositor would report it.
void enter(QWidget *widget)
{
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(widget, &event);
}

void check_tooltip(EditorApp &window)
{
    QPushButton *button = window.apply_restart_button();
    auto *tooltip = button->findChild<ToolTip *>();
    check(tooltip != nullptr, "the apply-and-restart button has no tooltip");
    enter(button);
    check(QTest::qWaitFor([tooltip] { return !tooltip->tipwindow.isNull(); }, 2000),
          "no tooltip opened after the pointer entered the button");
    QLabel *tip = tooltip->tipwindow;
    check(QTest::qWaitForWindowExposed(tip, EXPOSE_TIMEOUT_MS), "the tooltip was never exposed by the compositor");
    check(tip->isVisible() && !tip->size().isEmpty(), "the tooltip is hidden or has no size");
    check(tip->windowHandle()->transientParent() == window.windowHandle(),
          "the tooltip is not tied to the editor's window (a Wayland popup needs that parent)");
    // Where the compositor put the popup, against the window: 18 px right of and 8 px below the button.
    const QPoint placed = tip->windowHandle()->geometry().topLeft() - window.windowHandle()->geometry().topLeft();
    const QPoint wanted = button->mapTo(&window, QPoint(18, button->height() + 8));
    std::printf("tooltip exposed, %dx%d at %d,%d in the window (wanted %d,%d)\n", tip->width(), tip->height(),
                placed.x(), placed.y(), wanted.x(), wanted.y());
    check(placed == wanted, "the tooltip is not placed under the button");
}

void check_toast(EditorApp &window)
{
    window.show_toast(QStringLiteral("Wayland"), QStringLiteral("info"), 0);
    QLabel *toast = window.toast_label();
    check(toast->isVisible() && !toast->size().isEmpty(), "the toast is hidden or has no size");
    const QRect in_window(toast->mapTo(&window, QPoint(0, 0)), toast->size());
    check(window.rect().contains(in_window), "the toast lies outside the editor's window");
    std::printf("toast shown at %d,%d in the window\n", in_window.x(), in_window.y());
}

} // namespace

int main(int argc, char **argv)
{
    EditorApplication application(argc, argv);
    check(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
          "the toolkit did not choose its wayland platform");
    TestEnvironment env;
    WindowFixture fixture(env);
    EditorApp &window = *fixture.window;
    window.show();
    check(QTest::qWaitForWindowExposed(&window, EXPOSE_TIMEOUT_MS), "the editor's window was never exposed");
    std::printf("window exposed, %dx%d\n", window.width(), window.height());
    QTimer::singleShot(0, &window, [&window] {
        check_tooltip(window);
        check_toast(window);
        window.close();
    });
    const int status = application.exec();
    check(!window.isVisible(), "the window is still shown after closing it");
    std::printf("closed, event loop ended with status %d\n", status);
    end_editor_process(status);
}
