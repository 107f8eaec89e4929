/*
 * Checks the status report and the service refresh against a fake systemctl, which each test fills
 * with units and scripted status output and which records the commands it receives. Each test
 * makes a TestEnvironment and builds the fake with a path inside it. It then registers units and
 * calls build_status_report, compute_service_refresh or choose_service, and compares the result
 * with exact text. An expected report is a candidate summary, a blank line, a rule of '=' and then
 * either the trimmed status output or a fallback. In the summary the '*' mark shows the selected
 * candidate, and the high-quality unit is listed first.
 */
#include "core/host/status_report.h"

#include "support/fake_systemctl.h"
#include "support/test_env.h"

#include <QTest>

namespace {

const QString hq = HIGH_QUALITY_SERVICE_NAME;
const QString normal = NORMAL_SERVICE_NAME;
// QString(72, '=') repeats the character, giving the 72-sign rule that separates the summary from
// the detail.
const QString separator = QString(72, QLatin1Char('='));

// Summary expected when systemctl knows neither unit: each candidate shows load=not-found,
// active=inactive and '-' for the unit-file state, and no line carries the '*' mark.
const QString summary_without_unit =
    QStringLiteral("Detected service: (not found)\n"
                   "\n"
                   "Service candidates:\n"
                   "  corvane_sync_host2.service: load=not-found, active=inactive, unit=-\n"
                   "  corvane_sync_host.service: load=not-found, active=inactive, unit=-");

// Summary expected when the high-quality unit is loaded, active and enabled: it is named as
// detected and marked '*', while the normal unit is still listed as not found.
const QString summary_hq_running =
    QStringLiteral("Detected service: corvane_sync_host2.service\n"
                   "\n"
                   "Service candidates:\n"
                   "* corvane_sync_host2.service: load=loaded, active=active, unit=enabled\n"
                   "  corvane_sync_host.service: load=not-found, active=inactive, unit=-");

// Maps a data-row string onto the optional held in ServiceRefresh::service_name: a null QString,
// the rows' way of saying "none", becomes nullopt. An empty but non-null string would stay a
// value.
std::optional<QString> optional_text(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// The high-quality unit stopped in env's folder "hq", the normal unit running in "normal".
bool add_two_units_in_folders(FakeSystemctl &systemctl, const TestEnvironment &env)
{
    const QString hq_folder = env.path(QStringLiteral("hq"));
    const QString normal_folder = env.path(QStringLiteral("normal"));
    // The show_output arguments are load state, active state, unit-file state, an empty fourth
    // field and the unit's folder; the path-field tests below pick a unit by the folder a settings
    // file sits in.
    systemctl.add_unit(hq,
                       FakeSystemctl::show_output(QStringLiteral("loaded"), QStringLiteral("inactive"),
                                                  QStringLiteral("enabled"), QString(), hq_folder),
                       QStringLiteral("[Service]\n"));
    systemctl.add_unit(normal,
                       FakeSystemctl::show_output(QStringLiteral("loaded"), QStringLiteral("active"),
                                                  QStringLiteral("enabled"), QString(), normal_folder),
                       QStringLiteral("[Service]\n"));
    // The folders are created after the units are registered, and && skips the second mkpath if
    // the first fails; callers QVERIFY the result.
    return QDir().mkpath(hq_folder) && QDir().mkpath(normal_folder);
}

} // namespace

// Each *_data slot fills a table, and QTest runs the slot of the same name without the suffix once
// per row.
class StatusReportTest : public QObject
{
    Q_OBJECT

private slots:
    void reports_that_no_unit_was_found();
    void reports_the_status_of_the_running_unit();
    void falls_back_when_status_prints_nothing_data();
    void falls_back_when_status_prints_nothing();
    void refreshes_the_label_of_the_selected_unit_data();
    void refreshes_the_label_of_the_selected_unit();
    void chooses_the_unit_of_the_file_in_the_path_field_data();
    void chooses_the_unit_of_the_file_in_the_path_field();
    void reports_on_the_unit_of_the_file();
};

// With no unit registered, the report is the not-found summary plus a fixed sentence, and the loop
// fails on any recorded command starting with "status", since there is no unit to query.
void StatusReportTest::reports_that_no_unit_was_found()
{
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    QCOMPARE(build_status_report(std::nullopt), summary_without_unit + QStringLiteral("\n\n") + separator
                                                    + QStringLiteral("\nCorvane ALSA Host service was not found."));
    for (const QString &call : systemctl.calls())
        QVERIFY2(!call.startsWith(QStringLiteral("status")), qPrintable(call));
}

void StatusReportTest::reports_the_status_of_the_running_unit()
{
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    const QString status = FakeSystemctl::fixture(QStringLiteral("status_running.txt"));
    systemctl.add_unit(hq, FakeSystemctl::fixture(QStringLiteral("show_running.txt")),
                       FakeSystemctl::fixture(QStringLiteral("cat_running.txt")));
    // The status text is padded with leading and trailing blank lines, so the comparison below
    // shows that the report trims them.
    systemctl.set_status(hq, QStringLiteral("\n") + status + QStringLiteral("\n\n"), 0);

    QCOMPARE(build_status_report(std::nullopt),
             summary_hq_running + QStringLiteral("\n\n") + separator + QLatin1Char('\n') + status.trimmed());
    // Being the last recorded call, the status query comes after everything else the report asked
    // systemctl; --no-pager keeps systemctl from piping its output through a pager.
    QCOMPARE(systemctl.calls().last(), QStringLiteral("status corvane_sync_host2.service --no-pager"));
}

void StatusReportTest::falls_back_when_status_prints_nothing_data()
{
    // Empty or whitespace-only output is replaced by "(no output)" and the exit code. Non-blank
    // output is shown trimmed whatever the code: "  inactive (dead)\r\n" with code 3 becomes
    // "inactive (dead)".
    QTest::addColumn<QString>("status_text");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("detail");
    QTest::newRow("nothing, status 4") << QString() << 4 << QStringLiteral("(no output)\nexit code: 4");
    QTest::newRow("only blank lines, status 0")
        << QStringLiteral(" \n\t\n") << 0 << QStringLiteral("(no output)\nexit code: 0");
    QTest::newRow("output shown whatever the status")
        << QStringLiteral("  inactive (dead)\r\n") << 3 << QStringLiteral("inactive (dead)");
}

void StatusReportTest::falls_back_when_status_prints_nothing()
{
    QFETCH(QString, status_text);
    QFETCH(int, exit_code);
    QFETCH(QString, detail);
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    // The unit gets the running show output and empty cat output, so only the scripted status
    // differs between rows.
    systemctl.add_unit(hq, FakeSystemctl::fixture(QStringLiteral("show_running.txt")), QString());
    systemctl.set_status(hq, status_text, exit_code);

    const QString report = build_status_report(std::nullopt);
    QCOMPARE(report, summary_hq_running + QStringLiteral("\n\n") + separator + QLatin1Char('\n') + detail);
}

void StatusReportTest::refreshes_the_label_of_the_selected_unit_data()
{
    QTest::addColumn<QString>("hq_active"); // null: not installed
    QTest::addColumn<QString>("normal_active");
    QTest::addColumn<QString>("service"); // null: none
    QTest::addColumn<QString>("label");
    // Both active selects hq with "running"; only the normal unit in state "failed" gives
    // "stopped"; "activating" is shown as the label itself; with nothing installed there is no
    // service and the label is "not found".
    QTest::newRow("neither installed") << QString() << QString() << QString() << "not found";
    QTest::newRow("high quality running") << "active"
                                          << "active" << hq << "running";
    QTest::newRow("only normal, failed") << QString() << "failed" << normal << "stopped";
    QTest::newRow("transitional state") << "activating" << QString() << hq << "activating";
}

void StatusReportTest::refreshes_the_label_of_the_selected_unit()
{
    QFETCH(QString, hq_active);
    QFETCH(QString, normal_active);
    QFETCH(QString, service);
    QFETCH(QString, label);
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    if (!hq_active.isNull())
        systemctl.add_unit(hq, FakeSystemctl::show_output(QStringLiteral("loaded"), hq_active));
    if (!normal_active.isNull())
        systemctl.add_unit(normal, FakeSystemctl::show_output(QStringLiteral("loaded"), normal_active));

    // nullopt stands for an empty path field, so the choice rests on detection alone.
    const ServiceRefresh refresh = compute_service_refresh(std::nullopt);
    QCOMPARE(refresh.service_name, optional_text(service));
    QCOMPARE(refresh.label, label);
}

void StatusReportTest::chooses_the_unit_of_the_file_in_the_path_field_data()
{
    QTest::addColumn<QString>("relative_path"); // null: the path field is empty
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("label");
    // A file under a unit's folder selects that unit even when it is stopped. No path, or a file
    // under neither folder, falls back to the running normal unit.
    QTest::newRow("no path: the running unit") << QString() << normal << "running";
    QTest::newRow("file of the stopped high-quality unit") << "hq/syncalsa_setting.inf" << hq << "stopped";
    QTest::newRow("file of the running normal unit") << "normal/syncalsa_setting.inf" << normal << "running";
    QTest::newRow("file outside both units: the running unit")
        << "elsewhere/syncalsa_setting.inf" << normal << "running";
}

void StatusReportTest::chooses_the_unit_of_the_file_in_the_path_field()
{
    QFETCH(QString, relative_path);
    QFETCH(QString, service);
    QFETCH(QString, label);
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    QVERIFY(add_two_units_in_folders(systemctl, env));
    // A null relative path becomes nullopt; any other is made absolute inside the environment. The
    // settings files themselves are never created.
    const std::optional<QString> config_path =
        relative_path.isNull() ? std::nullopt : std::optional<QString>(env.path(relative_path));

    const ServiceRefresh refresh = compute_service_refresh(config_path);
    QCOMPARE(refresh.service_name, std::optional<QString>(service));
    QCOMPARE(refresh.label, label);
    // choose_service on a fresh detection must name the same unit as compute_service_refresh, so
    // both entry points are held to one rule.
    QCOMPARE(choose_service(config_path, detect_host_service()), std::optional<QString>(service));
}

void StatusReportTest::reports_on_the_unit_of_the_file()
{
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    QVERIFY(add_two_units_in_folders(systemctl, env));
    // The stopped hq unit prints "inactive (dead)" with exit code 3. The report must show that
    // text, not the fallback, and name hq as detected even though only the normal unit is active.
    systemctl.set_status(hq, QStringLiteral("inactive (dead)\n"), 3);

    const QString report = build_status_report(env.path(QStringLiteral("hq/syncalsa_setting.inf")));
    QCOMPARE(report, QStringLiteral("Detected service: corvane_sync_host2.service\n"
                                    "\n"
                                    "Service candidates:\n"
                                    "* corvane_sync_host2.service: load=loaded, active=inactive, unit=enabled\n"
                                    "  corvane_sync_host.service: load=loaded, active=active, unit=enabled\n"
                                    "\n")
                         + separator + QStringLiteral("\ninactive (dead)"));
    QCOMPARE(systemctl.calls().last(), QStringLiteral("status corvane_sync_host2.service --no-pager"));
}

QTEST_GUILESS_MAIN(StatusReportTest)
#include "tst_status_report.moc"
