// The yardstick for the editor's start-up time: a Qt Widgets program that shows one file in
// one QPlainTextEdit and nothing else.
// Usage: minimal_window FILE [TITLE]

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: minimal_window FILE [TITLE]\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "minimal_window: cannot read %s\n", argv[1]);
        return 1;
    }
    QPlainTextEdit editor;
    editor.setWindowTitle(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Minimal window"));
    editor.setPlainText(QString::fromUtf8(file.readAll()));
    editor.resize(1120, 720); // the editor's size, so both map and paint the same area
    editor.show();
    return application.exec();
}
