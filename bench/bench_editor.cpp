// Figures for a large settings file in the real window: loading with its first colouring,
// one keystroke's handling (comparison, status line, timer) and one delayed colouring pass.
#include "support/window_fixture.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

namespace {

// The text ends in a newline, so the loaded document holds one block more than this, as the check
// after loading expects.
constexpr int LINE_COUNT = 20000;

// Every 50th line is a "[DeviceN]" header and the next one a comment; of the rest, every fifth is
// a spaced "EnabledN = on/off" entry and the others compact, e.g. i=100 gives "[Device2]", i=105
// "Enabled105 = on", i=102 "Key102=value 714".
QByteArray settings_file(int line_count)
{
    QByteArray text;
    for (int i = 0; i < line_count; ++i) {
        if (i % 50 == 0)
            text += "[Device" + QByteArray::number(i / 50) + "]\n";
        else if (i % 50 == 1)
            text += "; buffer settings of this device\n";
        else if (i % 5 == 0)
            text += "Enabled" + QByteArray::number(i) + " = " + (i % 2 ? "on" : "off") + "\n";
        else
            text += "Key" + QByteArray::number(i) + "=value " + QByteArray::number(i * 7) + "\n";
    }
    return text;
}

} // namespace

class EditorBench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnvironment>();
        // The returned path is what every load pass reads.
        path = env->write_file(QStringLiteral("bench/syncalsa_setting.inf"), settings_file(LINE_COUNT));
        fixture = std::make_unique<WindowFixture>(*env);
        fixture->window->show();
    }
    void cleanupTestCase()
    {
        // The fixture was built from env, so it is destroyed first, after pending work has been
        // let finish.
        fixture->settle();
        fixture.reset();
        env.reset();
    }

    void load_and_first_colouring()
    {
        QBENCHMARK {
            fixture->window->load_from_path(path);
        }
        QCOMPARE(fixture->window->text()->document()->blockCount(), LINE_COUNT + 1);
    }

    void one_keystroke()
    {
        EditorApp &window = *fixture->window;
        // The cursor sits at the start of the middle line, so each iteration inserts one more "x"
        // there and the line grows as the benchmark repeats.
        QTextCursor cursor(window.text()->document()->findBlockByNumber(LINE_COUNT / 2));
        QBENCHMARK {
            cursor.insertText(QStringLiteral("x"));
            window.on_text_modified();
        }
        QVERIFY(window.modified());
    }

    void one_delayed_colouring_pass()
    {
        // Measures the pass alone on whatever text the earlier functions left loaded; nothing is
        // checked afterwards.
        QBENCHMARK {
            fixture->window->apply_syntax_highlight();
        }
    }

private:
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<WindowFixture> fixture;
    QString path;
};

QTEST_MAIN(EditorBench)
#include "bench_editor.moc"
