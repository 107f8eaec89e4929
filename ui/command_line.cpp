/*
 * Reads the command line with QCommandLineParser on a short-lived QCoreApplication, so the help
 * and version texts carry the name and version set here. It returns the one optional FILE, or ends
 * the process when more than one is given.
 */
#include "ui/command_line.h"

#include "ui/editor_app.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

std::optional<QString> parse_command_line(int argc, char **argv)
{
    QCoreApplication reader(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-alsa-editor"));
    QCoreApplication::setApplicationVersion(APP_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        APP_NAME
        + QStringLiteral("\nEdits the settings file of the Corvane ALSA Host, checks the "
                         "changes, applies them with administrator rights and restarts the "
                         "host."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The settings file to open in place of finding it by itself."),
                                 QStringLiteral("[FILE]"));
    parser.process(reader);
    const QStringList files = parser.positionalArguments();
    // Two or more files end the run with status 1 rather than opening one of them.
    if (files.size() > 1) {
        std::fputs("corvane-alsa-editor: at most one FILE\n", stderr);
        std::exit(1);
    }
    return files.isEmpty() ? std::nullopt : std::optional<QString>(files.first());
}
