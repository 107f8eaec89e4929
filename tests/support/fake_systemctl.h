#pragma once

// Writes the scenario folder that tests/fake-bin/systemctl answers from, and points
// FAKE_SYSTEMCTL_SCENARIO at it for as long as the object lives. The fake is found only
// while a TestEnvironment puts fake-bin first on PATH.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

class FakeSystemctl
{
public:
    explicit FakeSystemctl(const QString &folder)
        : scenario(folder), old_scenario(qgetenv(variable)), had_scenario(qEnvironmentVariableIsSet(variable))
    {
        if (!QDir().mkpath(scenario))
            qFatal("cannot create scenario folder %s", qPrintable(scenario));
        qputenv(variable, QFile::encodeName(scenario));
    }
    ~FakeSystemctl()
    {
        if (had_scenario)
            qputenv(variable, old_scenario);
        else
            qunsetenv(variable);
    }
    FakeSystemctl(const FakeSystemctl &) = delete;
    FakeSystemctl &operator=(const FakeSystemctl &) = delete;

    QString folder() const { return scenario; }

    // A unit that systemd knows: "show" prints show_text; "cat" prints cat_text when given.
    void add_unit(const QString &name, const QString &show_text, const QString &cat_text = QString())
    {
        write(name + QStringLiteral("/show"), show_text);
        if (!cat_text.isNull())
            write(name + QStringLiteral("/cat"), cat_text);
    }

    void set_status(const QString &name, const QString &text, int exit_code = 0)
    {
        write(name + QStringLiteral("/status"), text);
        set_exit(name, QStringLiteral("status"), exit_code);
    }

    // Exit status of one verb ("show", "cat", "status", "restart") for a unit.
    void set_exit(const QString &name, const QString &verb, int exit_code)
    {
        write(name + QLatin1Char('/') + verb + QStringLiteral("_exit"), QString::number(exit_code));
    }

    void set_restart_exit(const QString &name, int exit_code) { set_exit(name, QStringLiteral("restart"), exit_code); }

    // Seconds that every call sleeps before answering.
    void set_delay(double seconds) { write(QStringLiteral("delay"), QString::number(seconds)); }

    // The high-quality host running from `folder`, as a machine with the host installed has it.
    void add_running_host(const QString &folder)
    {
        add_unit(QStringLiteral("corvane_sync_host2.service"),
                 show_output(QStringLiteral("loaded"), QStringLiteral("active"), QStringLiteral("enabled"), QString(),
                             folder),
                 QString());
    }

    // The arguments of every call so far, one line each, joined by blanks.
    QStringList calls() const
    {
        QFile log(QDir(scenario).filePath(QStringLiteral("calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // "show" output for the properties that the editor asks for, in systemd's order.
    static QString show_output(const QString &load_state, const QString &active_state,
                               const QString &unit_file_state = QString(), const QString &exec_start = QString(),
                               const QString &working_directory = QString(), const QString &fragment_path = QString())
    {
        return QStringLiteral("ExecStart=%1\nWorkingDirectory=%2\nLoadState=%3\nActiveState=%4\n"
                              "FragmentPath=%5\nUnitFileState=%6\n")
            .arg(exec_start, working_directory, load_state, active_state, fragment_path, unit_file_state);
    }

    // A captured output under tests/fixtures/systemctl/.
    static QString fixture(const QString &file_name)
    {
        QFile file(QStringLiteral(CORVANE_FIXTURES "/systemctl/") + file_name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(file.fileName()));
        return QString::fromUtf8(file.readAll());
    }

private:
    void write(const QString &relative, const QString &text) const
    {
        const QString path = QDir(scenario).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
            qFatal("cannot write scenario file %s", qPrintable(path));
    }

    static constexpr const char *variable = "FAKE_SYSTEMCTL_SCENARIO";
    QString scenario;
    QByteArray old_scenario;
    bool had_scenario;
};
