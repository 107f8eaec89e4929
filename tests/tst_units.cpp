/*
 * Tests the host-service helpers: parsing `systemctl show` text, querying one unit, choosing which
 * of the two candidate units to act on, turning states into labels and styles, formatting the
 * summary, and coping when no systemctl is on PATH. Tests that run commands build their own
 * TestEnvironment and a FakeSystemctl rooted in its "scenario" folder, so no scenario carries over
 * between rows. Units added to that scenario answer the calls, and units left out play the part of
 * units systemd does not know. Each `_data` function adds columns and rows, which the test of the
 * same name then fetches.
 */
#include "core/host/units.h"

#include "support/fake_systemctl.h"
#include "support/test_env.h"

#include <QTest>

using PropertyMap = QMap<QString, QString>;

namespace {

// The rows compare against these constants, while the summary rows spell the unit names out, so
// renaming a constant shows up there.
const QString hq = HIGH_QUALITY_SERVICE_NAME;
const QString normal = NORMAL_SERVICE_NAME;

// Builds show output through the fake's own formatter, so a row can set states without a fixture
// file; the unit file state defaults to a null string.
QString show(const QString &load_state, const QString &active_state, const QString &unit_file_state = QString())
{
    return FakeSystemctl::show_output(load_state, active_state, unit_file_state);
}

// Builds a ServiceInfo directly for tests that skip systemctl; name and the other fields not set
// here keep ServiceInfo's defaults.
ServiceInfo record(bool exists, const QString &load_state, const QString &active_state,
                   const QString &unit_file_state = QString())
{
    ServiceInfo info;
    info.exists = exists;
    info.load_state = load_state;
    info.active_state = active_state;
    info.unit_file_state = unit_file_state;
    return info;
}

} // namespace

class UnitsTest : public QObject
{
    Q_OBJECT

private slots:
    void parses_show_output_data();
    void parses_show_output();
    void queries_a_running_unit_with_exact_commands();
    void queries_units_that_exist_or_not_data();
    void queries_units_that_exist_or_not();
    void selects_the_unit_to_act_on_data();
    void selects_the_unit_to_act_on();
    void labels_and_styles_states_data();
    void labels_and_styles_states();
    void formats_the_summary_data();
    void formats_the_summary();
    void survives_a_missing_systemctl();
};

void UnitsTest::parses_show_output_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<PropertyMap>("expected");
    // A null string parses to an empty map rather than failing.
    QTest::newRow("absent text") << QString() << PropertyMap{};
    // Captured output checks that values full of spaces, semicolons, brackets and further equals
    // signs come through whole.
    QTest::newRow("captured output of a running unit")
        << FakeSystemctl::fixture(QStringLiteral("show_running.txt"))
        << PropertyMap{{"ExecStart", "{ path=/opt/corvane/hq/bin/syncalsa_host2 ; argv[]=/opt/corvane/hq/bin/"
                                     "syncalsa_host2 --config /opt/corvane/hq/syncalsa_setting.inf ; "
                                     "ignore_errors=no ; start_time=[Mon 2024-05-13 09:12:01 JST] ; "
                                     "stop_time=[n/a] ; pid=812 ; code=(null) ; status=0/0 }"},
                       {"WorkingDirectory", "/opt/corvane/hq"},
                       {"LoadState", "loaded"},
                       {"ActiveState", "active"},
                       {"FragmentPath", "/etc/systemd/system/corvane_sync_host2.service"},
                       {"UnitFileState", "enabled"}};
    // Only the first '=' splits, and key and value are each trimmed, so "  A = b = c  " gives A
    // mapped to "b = c".
    QTest::newRow("split at the first equals sign, trimmed")
        << QStringLiteral("  A = b = c  \n") << PropertyMap{{"A", "b = c"}};
    // Text such as an error message from systemctl, and blank lines, add no keys.
    QTest::newRow("lines without equals sign ignored")
        << QStringLiteral("Failed to connect to bus\nLoadState=loaded\n\n") << PropertyMap{{"LoadState", "loaded"}};
    // When a key repeats, the last assignment overwrites the earlier one.
    QTest::newRow("later key wins") << QStringLiteral("LoadState=loaded\nLoadState=masked")
                                    << PropertyMap{{"LoadState", "masked"}};
    // CR LF, a lone CR, U+2028 and vertical tab must all end a line; the literal is split because
    // "\x0bE" would read E as one more hex digit.
    QTest::newRow("every kind of line break")
        << QStringLiteral("A=1\r\nB=2\rC=3\u2028D=4\x0b"
                          "E=5")
        << PropertyMap{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}};
    // A key with nothing after '=' stays in the map with an empty value.
    QTest::newRow("empty value kept") << QStringLiteral("UnitFileState=\n") << PropertyMap{{"UnitFileState", ""}};
}

void UnitsTest::parses_show_output()
{
    QFETCH(QString, text);
    QFETCH(PropertyMap, expected);
    QCOMPARE(parse_systemctl_show(text), expected);
}

void UnitsTest::queries_a_running_unit_with_exact_commands()
{
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    const QString cat_text = FakeSystemctl::fixture(QStringLiteral("cat_running.txt"));
    systemctl.add_unit(hq, FakeSystemctl::fixture(QStringLiteral("show_running.txt")), cat_text);
    // show exits with 3 here, yet its output must still be parsed, and that exit code must reach
    // info.code.
    systemctl.set_exit(hq, QStringLiteral("show"), 3);

    const ServiceInfo info = query_service_info(hq);
    QCOMPARE(info.name, hq);
    QVERIFY(info.exists);
    QCOMPARE(info.load_state, QStringLiteral("loaded"));
    QCOMPARE(info.active_state, QStringLiteral("active"));
    QCOMPARE(info.unit_file_state, QStringLiteral("enabled"));
    QVERIFY(info.exec_start.startsWith(QStringLiteral("{ path=/opt/corvane/hq/bin/syncalsa_host2 ;")));
    QCOMPARE(info.working_directory, QStringLiteral("/opt/corvane/hq"));
    QCOMPARE(info.fragment_path, QStringLiteral("/etc/systemd/system/corvane_sync_host2.service"));
    QCOMPARE(info.unit_text, cat_text);
    QCOMPARE(info.code, 3);
    // Pins both command lines exactly: show asks for these six properties in this order, then cat
    // follows, so any change to the arguments or their order fails here.
    QCOMPARE(systemctl.calls(),
             QStringList({QStringLiteral("show corvane_sync_host2.service --property=LoadState "
                                         "--property=ActiveState --property=UnitFileState --property=ExecStart "
                                         "--property=WorkingDirectory --property=FragmentPath --no-page"),
                          QStringLiteral("cat corvane_sync_host2.service --no-pager")}));
}

void UnitsTest::queries_units_that_exist_or_not_data()
{
    QTest::addColumn<QString>("show_text"); // null: the unit has no folder in the scenario
    QTest::addColumn<QString>("cat_text");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("load_state");
    QTest::addColumn<QString>("active_state");
    QTest::addColumn<QString>("unit_text");
    const QString masked_cat = FakeSystemctl::fixture(QStringLiteral("cat_masked.txt"));
    // With no unit folder, the expected record is load "not-found", active "inactive", with no
    // unit text.
    QTest::newRow("unknown to systemd") << QString() << QString() << false << "not-found"
                                        << "inactive" << QString();
    // Cat text is present, but unit_text must stay null, because cat is not run for a not-found
    // unit.
    QTest::newRow("captured not-found output") << FakeSystemctl::fixture(QStringLiteral("show_not_found.txt"))
                                               << QStringLiteral("[Unit]\n") << false << "not-found"
                                               << "inactive" << QString();
    // A masked unit counts as existing, so cat runs and its text is kept.
    QTest::newRow("masked counts as existing")
        << FakeSystemctl::fixture(QStringLiteral("show_masked.txt")) << masked_cat << true << "masked"
        << "inactive" << masked_cat;
    // A unit that failed with a bad setting still exists and has its cat text read.
    QTest::newRow("error state counts as existing") << show(QStringLiteral("bad-setting"), QStringLiteral("failed"))
                                                    << QStringLiteral("x\n") << true << "bad-setting"
                                                    << "failed"
                                                    << "x\n";
    // Empty states come back as "unknown" and count as not existing, so cat is skipped even though
    // text is available.
    QTest::newRow("empty states read as unknown")
        << show(QString(), QString()) << QStringLiteral("x\n") << false << "unknown"
        << "unknown" << QString();
}

void UnitsTest::queries_units_that_exist_or_not()
{
    QFETCH(QString, show_text);
    QFETCH(QString, cat_text);
    QFETCH(bool, exists);
    QFETCH(QString, load_state);
    QFETCH(QString, active_state);
    QFETCH(QString, unit_text);
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    // Leaving the unit out of the scenario plays a unit systemd does not know.
    if (!show_text.isNull())
        systemctl.add_unit(normal, show_text, cat_text);

    const ServiceInfo info = query_service_info(normal);
    QCOMPARE(info.exists, exists);
    QCOMPARE(info.load_state, load_state);
    QCOMPARE(info.active_state, active_state);
    QCOMPARE(info.unit_text, unit_text);
    // systemctl cat runs for existing units only.
    QCOMPARE(systemctl.calls().size(), exists ? 2 : 1);
}

void UnitsTest::selects_the_unit_to_act_on_data()
{
    QTest::addColumn<QString>("hq_show"); // null: not installed
    QTest::addColumn<QString>("normal_show");
    QTest::addColumn<QString>("selected"); // null: none
    QTest::addColumn<QString>("label");
    const QString running = FakeSystemctl::fixture(QStringLiteral("show_running.txt"));
    const QString stopped = show(QStringLiteral("loaded"), QStringLiteral("inactive"), QStringLiteral("enabled"));
    const QString masked = FakeSystemctl::fixture(QStringLiteral("show_masked.txt"));
    // The rows show the rule: a running unit wins, with the high quality unit first when both run;
    // if neither runs, the high quality unit is taken when installed, else the normal one; with
    // neither, nothing is selected.
    QTest::newRow("both running") << running << running << hq << "running";
    QTest::newRow("high quality stopped, normal running") << stopped << running << normal << "running";
    QTest::newRow("both installed, neither running") << stopped << stopped << hq << "stopped";
    QTest::newRow("only normal installed, stopped") << QString() << stopped << normal << "stopped";
    QTest::newRow("neither installed") << QString() << QString() << QString() << "not found";
    // Masked counts as installed, so it is selected even though it is not running.
    QTest::newRow("masked high quality, normal absent") << masked << QString() << hq << "stopped";
    // Activating is not running, so both count as stopped and the high quality unit is kept,
    // labelled with its own state.
    QTest::newRow("activating is not running")
        << show(QStringLiteral("loaded"), QStringLiteral("activating")) << stopped << hq << "activating";
}

void UnitsTest::selects_the_unit_to_act_on()
{
    QFETCH(QString, hq_show);
    QFETCH(QString, normal_show);
    QFETCH(QString, selected);
    QFETCH(QString, label);
    TestEnvironment env;
    FakeSystemctl systemctl(env.path(QStringLiteral("scenario")));
    if (!hq_show.isNull())
        systemctl.add_unit(hq, hq_show, QStringLiteral("[Service]\n"));
    if (!normal_show.isNull())
        systemctl.add_unit(normal, normal_show, QStringLiteral("[Service]\n"));

    const HostServiceSelection selection = detect_host_service();
    QCOMPARE(selection.selected.value_or(QString()), selected);
    // infos holds both candidates even when one or both are not installed.
    QCOMPARE(selection.infos.keys().size(), 2);
    QCOMPARE(info_for(selection.infos, hq).name, hq);
    QCOMPARE(info_for(selection.infos, normal).name, normal);
    std::optional<ServiceInfo> selected_info;
    // With nothing selected the label is worked out from nullopt.
    if (selection.selected)
        selected_info = info_for(selection.infos, *selection.selected);
    QCOMPARE(service_state_label(selected_info), label);
}

void UnitsTest::labels_and_styles_states_data()
{
    QTest::addColumn<bool>("has_record");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("active_state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("style");
    // Without a record the label is "not found", in the error style.
    QTest::newRow("no record") << false << false << ""
                               << "not found"
                               << "HeaderInfoError.TLabel";
    // exists being false wins over the active state.
    QTest::newRow("not existing though active") << true << false << "active"
                                                << "not found"
                                                << "HeaderInfoError.TLabel";
    // active reads "running"; inactive, failed and deactivating read "stopped"; empty reads
    // "unknown"; activating and reloading keep their own names, in the unknown style.
    QTest::newRow("active") << true << true << "active"
                            << "running"
                            << "HeaderInfoRunning.TLabel";
    QTest::newRow("inactive") << true << true << "inactive"
                              << "stopped"
                              << "HeaderInfoStopped.TLabel";
    QTest::newRow("failed") << true << true << "failed"
                            << "stopped"
                            << "HeaderInfoStopped.TLabel";
    QTest::newRow("deactivating") << true << true << "deactivating"
                                  << "stopped"
                                  << "HeaderInfoStopped.TLabel";
    QTest::newRow("empty") << true << true << ""
                           << "unknown"
                           << "HeaderInfoUnknown.TLabel";
    QTest::newRow("activating") << true << true << "activating"
                                << "activating"
                                << "HeaderInfoUnknown.TLabel";
    QTest::newRow("reloading") << true << true << "reloading"
                               << "reloading"
                               << "HeaderInfoUnknown.TLabel";
}

void UnitsTest::labels_and_styles_states()
{
    QFETCH(bool, has_record);
    QFETCH(bool, exists);
    QFETCH(QString, active_state);
    QFETCH(QString, label);
    QFETCH(QString, style);
    std::optional<ServiceInfo> info;
    if (has_record)
        info = record(exists, QStringLiteral("loaded"), active_state);
    QCOMPARE(service_state_label(info), label);
    // The style is chosen from the label text alone.
    QCOMPARE(service_state_style(label), style);
}

void UnitsTest::formats_the_summary_data()
{
    QTest::addColumn<QString>("selected"); // null: none
    QTest::addColumn<ServiceInfoMap>("infos");
    QTest::addColumn<QString>("summary");
    // Summary layout: the detected line, a blank line, then both candidates in fixed order, the
    // selected one marked "* " and the others indented two spaces, with "-" for a missing unit
    // file state.
    QTest::newRow("high quality running, normal not installed")
        << hq
        << ServiceInfoMap{{hq, record(true, "loaded", "active", "enabled")},
                          {normal, record(false, "not-found", "inactive")}}
        << QStringLiteral("Detected service: corvane_sync_host2.service\n"
                          "\n"
                          "Service candidates:\n"
                          "* corvane_sync_host2.service: load=loaded, active=active, unit=enabled\n"
                          "  corvane_sync_host.service: load=not-found, active=inactive, unit=-");
    // An empty map still lists both candidates, with unknown states, and no selection reads "(not
    // found)".
    QTest::newRow("nothing selected, empty map")
        << QString() << ServiceInfoMap{}
        << QStringLiteral("Detected service: (not found)\n"
                          "\n"
                          "Service candidates:\n"
                          "  corvane_sync_host2.service: load=unknown, active=unknown, unit=-\n"
                          "  corvane_sync_host.service: load=unknown, active=unknown, unit=-");
    // A value of "%1" must come through literally, so no second QString::arg substitution is run
    // over values already put in.
    QTest::newRow("normal marked, percent signs kept")
        << normal
        << ServiceInfoMap{{hq, record(true, "loaded", "inactive", "%1")},
                          {normal, record(true, "loaded", "active", "static")}}
        << QStringLiteral("Detected service: corvane_sync_host.service\n"
                          "\n"
                          "Service candidates:\n"
                          "  corvane_sync_host2.service: load=loaded, active=inactive, unit=%1\n"
                          "* corvane_sync_host.service: load=loaded, active=active, unit=static");
}

void UnitsTest::formats_the_summary()
{
    QFETCH(QString, selected);
    QFETCH(ServiceInfoMap, infos);
    QFETCH(QString, summary);
    // A null string in the row stands for no selection.
    const std::optional<QString> selected_service = selected.isNull() ? std::nullopt : std::optional(selected);
    QCOMPARE(format_service_summary(selected_service, infos), summary);
}

// With PATH set to an empty folder systemctl cannot be found, so every candidate must read
// unknown, not existing, with code 1 and no unit text, and nothing is selected.
void UnitsTest::survives_a_missing_systemctl()
{
    TestEnvironment env;
    const QString empty_folder = env.path(QStringLiteral("empty-bin"));
    QVERIFY(QDir().mkpath(empty_folder));
    qputenv("PATH", QFile::encodeName(empty_folder)); // TestEnvironment restores it

    const HostServiceSelection selection = detect_host_service();
    QVERIFY(!selection.selected);
    for (const QString &name : SERVICE_CANDIDATES) {
        const ServiceInfo info = info_for(selection.infos, name);
        QVERIFY(!info.exists);
        QCOMPARE(info.load_state, QStringLiteral("unknown"));
        QCOMPARE(info.active_state, QStringLiteral("unknown"));
        QCOMPARE(info.code, 1);
        QCOMPARE(info.unit_text, QString());
    }
    QCOMPARE(service_state_label(std::nullopt), QStringLiteral("not found"));
    // The summary is still produced and ends with the normal unit's line.
    QVERIFY(format_service_summary(selection.selected, selection.infos)
                .endsWith(QStringLiteral("  corvane_sync_host.service: load=unknown, active=unknown, unit=-")));
}

// Runs the tests without a GUI application; the moc include is needed because UnitsTest declares
// Q_OBJECT in this .cpp.
QTEST_GUILESS_MAIN(UnitsTest)
#include "tst_units.moc"
