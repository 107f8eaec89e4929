/*
 * Tests how the settings file is located. environment_config_candidate reads the path, folder and
 * default-folder variables. service_candidate_directories gathers folders from a unit's properties
 * and unit text. detect_config_path tries its sources in turn and reports which one answered, and
 * service_for_config_path maps a file back to a unit. DetectionVariables sets the variables for
 * one test, while unit and settings_file_in build the unit records and settings files the tests
 * feed in.
 */
#include "core/files/paths.h"
#include "core/host/detection.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString HQ = HIGH_QUALITY_SERVICE_NAME;
const QString NORMAL = NORMAL_SERVICE_NAME;

// Sets the three detection variables for one test and restores them afterwards.
class DetectionVariables
{
public:
    // A null string unsets its variable, while an empty but non-null string sets it to empty. This
    // is how the rows tell unset apart from empty counts as unset.
    DetectionVariables(const QString &path_value = {}, const QString &dir_value = {}, const QString &default_value = {})
    {
        const QStringList values = {path_value, dir_value, default_value};
        for (qsizetype index = 0; index < names.size(); ++index) {
            saved.append(qgetenv(names[index]));
            was_set.append(qEnvironmentVariableIsSet(names[index]));
            if (values[index].isNull())
                qunsetenv(names[index]);
            else
                qputenv(names[index], values[index].toUtf8());
        }
    }
    // was_set is kept beside saved because qgetenv returns an empty value both for an unset
    // variable and for one set to empty.
    ~DetectionVariables()
    {
        for (qsizetype index = 0; index < names.size(); ++index) {
            if (was_set[index])
                qputenv(names[index], saved[index]);
            else
                qunsetenv(names[index]);
        }
    }

private:
    const QList<const char *> names = {"CORVANE_ALSA_CONFIG_PATH", "CORVANE_ALSA_CONFIG_DIRECTORY",
                                       "DEFAULT_CONFIG_DIRECTORY"};
    QList<QByteArray> saved;
    QList<bool> was_set;
};

// Replaces every {home} marker with the test home, so table rows can name paths without knowing
// it. The argument is a copy, so the caller's text is untouched.
QString at_home(QString text, const TestEnvironment &env) { return text.replace(QLatin1String("{home}"), env.home()); }

// Builds a unit that exists and is loaded, active unless told otherwise, with its
// working-directory and exec-start fields left at their defaults.
ServiceInfo unit(const QString &name, const QString &unit_text, const QString &active_state = QStringLiteral("active"))
{
    ServiceInfo info;
    info.name = name;
    info.exists = true;
    info.load_state = QStringLiteral("loaded");
    info.active_state = active_state;
    info.unit_text = unit_text;
    return info;
}

QString settings_file_in(const TestEnvironment &env, const QString &folder)
{
    return env.write_file(folder + QStringLiteral("/") + CONFIG_FILENAME, "[Host]\n");
}

} // namespace

class DetectionTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_environment_variables_data();
    void reads_environment_variables();
    void missing_path_variable_file_falls_through_to_units();
    void collects_unit_folders_data();
    void collects_unit_folders();
    void searches_sources_in_order();
    void prefers_the_selected_unit_for_a_shared_folder();
    void finds_the_file_of_a_stopped_unit();
    void skips_units_that_do_not_exist();
    void finds_the_unit_through_a_link();
};

void DetectionTest::reads_environment_variables_data()
{
    // Each row sets the path, folder and default variables, in that order, and gives the path and
    // source the candidate must have. A null expected path means there is no candidate.
    QTest::addColumn<QString>("path_value");
    QTest::addColumn<QString>("dir_value");
    QTest::addColumn<QString>("default_value");
    QTest::addColumn<QString>("expected_path");
    QTest::addColumn<QString>("expected_source");
    const QString file = QStringLiteral("/") + CONFIG_FILENAME;
    QTest::newRow("none set") << QString() << QString() << QString() << QString() << QString();
    QTest::newRow("path names a folder") << "{home}/host" << QString() << QString() << "{home}/host" + file
                                         << "environment:CORVANE_ALSA_CONFIG_PATH";
    // The path variable is trimmed and stripped of its quotes. It wins even though the folder
    // variable is also set.
    QTest::newRow("path names a file, quoted") << " '{home}/host/a.inf' "
                                               << "{home}/other" << QString() << "{home}/host/a.inf"
                                               << "environment:CORVANE_ALSA_CONFIG_PATH";
    // A path variable of blanks alone is skipped. The folder variable's ~ is expanded to the home
    // and its trailing slash dropped.
    QTest::newRow("blanks only count as unset")
        << " \t "
        << "~/host/" << QString() << "{home}/host" + file << "environment:CORVANE_ALSA_CONFIG_DIRECTORY";
    // Variables that are set but empty are skipped just like unset ones, down to the
    // default-folder variable.
    QTest::newRow("empty counts as unset") << ""
                                           << ""
                                           << "{home}/host"
                                           << "{home}/host" + file << "environment:DEFAULT_CONFIG_DIRECTORY";
    QTest::newRow("first folder variable wins") << QString() << "{home}/a"
                                                << "{home}/b"
                                                << "{home}/a" + file << "environment:CORVANE_ALSA_CONFIG_DIRECTORY";
    // The candidate is returned even for a file that does not exist. Only detect_config_path
    // checks it, and it then finds nothing.
    QTest::newRow("existence not tested") << "/no/such/x.inf" << QString() << QString() << "/no/such/x.inf"
                                          << "environment:CORVANE_ALSA_CONFIG_PATH";
}

void DetectionTest::reads_environment_variables()
{
    QFETCH(QString, path_value);
    QFETCH(QString, dir_value);
    QFETCH(QString, default_value);
    QFETCH(QString, expected_path);
    QFETCH(QString, expected_source);
    TestEnvironment env;
    settings_file_in(env, QStringLiteral("host"));
    DetectionVariables variables(at_home(path_value, env), at_home(dir_value, env), at_home(default_value, env));
    const DetectedConfig candidate = environment_config_candidate();
    QCOMPARE(candidate.path.value_or(QString()), at_home(expected_path, env));
    QCOMPARE(candidate.path.has_value(), !expected_path.isNull());
    QCOMPARE(candidate.source, expected_source);

    // With no unit, no remembered folder and a distributed file that does not exist, the
    // environment is the only source left.
    const DetectedConfig detected =
        detect_config_path(std::nullopt, {}, std::nullopt, env.path(QStringLiteral("none")));
    // Detection keeps the environment's source only when the expected path is a regular file. In
    // the missing-file row it gives an empty source.
    const bool found = !expected_path.isNull() && is_regular_file(at_home(expected_path, env));
    QCOMPARE(detected.source, found ? expected_source : QString());
}

void DetectionTest::missing_path_variable_file_falls_through_to_units()
{
    TestEnvironment env;
    settings_file_in(env, QStringLiteral("good"));
    const QString unit_file = settings_file_in(env, QStringLiteral("unit"));
    // The path variable names a file that is not there, while the folder variable names a folder
    // that does hold one. The result still comes from the unit, so the folder variable does not
    // step in for a missing path-variable file.
    DetectionVariables variables(env.path(QStringLiteral("missing.inf")), env.path(QStringLiteral("good")));
    const ServiceInfoMap infos{{NORMAL, unit(NORMAL, "WorkingDirectory=" + env.path(QStringLiteral("unit")))}};
    const DetectedConfig detected = detect_config_path(NORMAL, infos, std::nullopt, env.path(QStringLiteral("none")));
    QCOMPARE(detected.path.value_or(QString()), unit_file);
    QCOMPARE(detected.source, "service:" + NORMAL);
}

void DetectionTest::collects_unit_folders_data()
{
    // Each row fills the unit's working-directory property, its exec-start property and its unit
    // text. It lists the folders in the order service_candidate_directories must return them.
    QTest::addColumn<QString>("working_directory");
    QTest::addColumn<QString>("exec_start");
    QTest::addColumn<QString>("unit_text");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("nothing") << QString() << QString() << QString() << QStringList();
    QTest::newRow("working directory dash") << " - " << QString() << QString() << QStringList();
    QTest::newRow("working directory trimmed, tilde") << " ~/wd " << QString() << QString() << QStringList{"{home}/wd"};
    // path= and argv[]= name the same program, so its folder appears once. argv[]= contributes
    // only its first word, so -c /etc/host/a.inf adds nothing.
    QTest::newRow("exec property gives the program folder once")
        << QString()
        << "{ path=/opt/host/bin/hostd ; argv[]=/opt/host/bin/hostd -c /etc/host/a.inf ; ignore_errors=no }"
        << QString() << QStringList{"/opt/host/bin"};
    // / has no parent folder, so path=/ adds nothing, while argv[]=/usr/bin/x gives /usr/bin.
    QTest::newRow("exec property root has no folder")
        << QString() << "{ path=/ ; argv[]=/usr/bin/x }" << QString() << QStringList{"/usr/bin"};
    // Traced: path=relative is skipped. argv[]=/q/r;x ends at ';' and gives /q, path=/s/t} ends at
    // '}' and gives /s, xpath=/u/v still matches path= and gives /u, and argv[]=/w/x y ends at the
    // blank and gives /w.
    QTest::newRow("exec property paths end at ';' and '}', relative ones are skipped")
        << QString() << "{ path=relative argv[]=/q/r;x path=/s/t} xpath=/u/v\nargv[]=/w/x y" << QString()
        << QStringList{"/q", "/s", "/u", "/w"};
    // In an ExecStart line every word starting with / counts, so -c adds nothing while both paths
    // give their folders.
    QTest::newRow("exec line gives every absolute word's folder")
        << QString() << QString() << "ExecStart=/opt/host/bin/hostd -c /etc/host/a.inf"
        << QStringList{"/opt/host/bin", "/etc/host"};
    // The prefixes -, @, +, ! and : before the program are removed. In the @ line, the relative
    // word hostd that follows adds nothing.
    QTest::newRow("exec prefixes stripped") << QString() << QString()
                                            << "ExecStart=-/usr/local/bin/host\nExecStart=@/usr/bin/host hostd\n"
                                               "ExecStart=+!:/srv/p/x"
                                            << QStringList{"/usr/local/bin", "/usr/bin", "/srv/p"};
    // Quotes keep a word whole, so the blank inside /etc/my host/a.inf does not split it.
    QTest::newRow("quoted word with a blank")
        << QString() << QString() << R"(ExecStart=/opt/h/hostd -c "/etc/my host/a.inf" '/etc/q/b')"
        << QStringList{"/opt/h", "/etc/my host", "/etc/q"};
    // With the quote never closed, the line is split at blanks. The word starting with the quote
    // is not absolute and is skipped, which leaves /opt/a and /etc/d.
    QTest::newRow("unclosed quote splits at whitespace")
        << QString() << QString() << "ExecStart=/opt/a/host \"/etc/b/c.inf  /etc/d/e.inf"
        << QStringList{"/opt/a", "/etc/d"};
    // A ConditionPathExists value is taken as it stands, not reduced to its folder, and a value
    // negated with ! is skipped. WorkingDirectory drops a leading - and skips relative values.
    QTest::newRow("condition path and working directory lines")
        << QString() << QString()
        << "ConditionPathExists=!/etc/host\nConditionPathExists=/etc/host/syncalsa_setting.inf\n"
           "WorkingDirectory=-/var/lib/host\nWorkingDirectory=relative"
        << QStringList{"/etc/host/syncalsa_setting.inf", "/var/lib/host"};
    // Only lines that start with exactly ExecStart= count here. A blank before =, another letter
    // case, a longer key, a comment or an unrelated key each get the line ignored.
    QTest::newRow("other keys, blanks around =, case and comments ignored")
        << QString() << QString()
        << "[Service]\nExecStartPre=/opt/pre/x\nExecStart = /opt/sp/x\nexecstart=/opt/lc/x\n"
           "#ExecStart=/opt/c/x\n  # WorkingDirectory=/opt/c2\nDescription=/opt/d/x\nExecStart=/opt/ok/x"
        << QStringList{"/opt/ok"};
    // CR LF, a lone CR, U+2028 and vertical tab all end lines, and the blanks around each line are
    // trimmed before the key is matched.
    QTest::newRow("every kind of line break, lines trimmed")
        << QString() << QString()
        << "WorkingDirectory=/a\r\nExecStart=/b/c\rConditionPathExists=/d\u2028  WorkingDirectory=/e  "
           "\x0bWorkingDirectory=/f"
        << QStringList{"/a", "/b", "/d", "/e", "/f"};
    // Traced: the working-directory property /w/ gives /w, the exec property gives /p and the text
    // gives /u. /w/./y, /p and /w// then normalise to folders already listed and are dropped.
    QTest::newRow("order of sources, duplicates by normal form")
        << "/w/"
        << "{ path=/p/x ; argv[]=/p/x }"
        << "ExecStart=/u/x /w/./y\nWorkingDirectory=/p\nWorkingDirectory=/w//" << QStringList{"/w", "/p", "/u"};
}

void DetectionTest::collects_unit_folders()
{
    QFETCH(QString, working_directory);
    QFETCH(QString, exec_start);
    QFETCH(QString, unit_text);
    QFETCH(QStringList, folders);
    TestEnvironment env;
    ServiceInfo info = unit(NORMAL, unit_text);
    info.working_directory = working_directory;
    info.exec_start = exec_start;
    for (QString &folder : folders)
        folder = at_home(folder, env);
    QCOMPARE(service_candidate_directories(info), folders);
}

void DetectionTest::searches_sources_in_order()
{
    TestEnvironment env;
    DetectionVariables variables;
    const QString in_unit = settings_file_in(env, QStringLiteral("unit"));
    const QString distributed = settings_file_in(env, QStringLiteral("dist"));
    const QString remembered = settings_file_in(env, QStringLiteral("remembered"));
    const ServiceInfoMap infos{{HQ, unit(HQ, "WorkingDirectory=" + env.path(QStringLiteral("unit")))}};
    const std::optional<QString> remembered_folder = env.path(QStringLiteral("remembered"));
    // Each removal below exposes the next source: the HQ unit's folder (found although no unit is
    // selected), then the distributed file, then the remembered folder, then nothing.
    const auto detect = [&] { return detect_config_path(std::nullopt, infos, remembered_folder, distributed); };

    QCOMPARE(detect().source, "service:" + HQ);
    QCOMPARE(detect().path.value_or(QString()), in_unit);
    QVERIFY(QFile::remove(in_unit));
    QCOMPARE(detect().source, QStringLiteral("vindle-compatible"));
    QCOMPARE(detect().path.value_or(QString()), distributed);
    QVERIFY(QFile::remove(distributed));
    QCOMPARE(detect().source, QStringLiteral("remembered"));
    QCOMPARE(detect().path.value_or(QString()), remembered);
    QVERIFY(QFile::remove(remembered));
    QVERIFY(QDir().mkdir(remembered)); // a folder is no settings file
    QCOMPARE(detect().source, QString());
    QVERIFY(!detect().path.has_value());
}

void DetectionTest::prefers_the_selected_unit_for_a_shared_folder()
{
    TestEnvironment env;
    DetectionVariables variables;
    const QString shared = env.path(QStringLiteral("shared"));
    const QString file = settings_file_in(env, QStringLiteral("shared"));
    // Both units lead to the same file. HQ reaches it through its working directory, though it is
    // inactive, and NORMAL through the folder of the -c argument in its exec line.
    const ServiceInfoMap infos{{HQ, unit(HQ, "WorkingDirectory=" + shared, QStringLiteral("inactive"))},
                               {NORMAL, unit(NORMAL, "ExecStart=/usr/bin/host -c " + file)}};
    const QString none = env.path(QStringLiteral("none"));
    // The selected unit wins the shared folder. With none selected, HQ is tried before NORMAL and
    // takes it.
    QCOMPARE(detect_config_path(NORMAL, infos, std::nullopt, none).source, "service:" + NORMAL);
    QCOMPARE(service_for_config_path(file, NORMAL, infos), std::optional<QString>(NORMAL));
    QCOMPARE(detect_config_path(std::nullopt, infos, std::nullopt, none).source, "service:" + HQ);
    QCOMPARE(service_for_config_path(file, std::nullopt, infos), std::optional<QString>(HQ));
}

void DetectionTest::finds_the_file_of_a_stopped_unit()
{
    TestEnvironment env;
    DetectionVariables variables;
    const QString file = settings_file_in(env, QStringLiteral("hq"));
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("normal"))));
    // NORMAL is selected and active, but its folder holds no settings file. Detection therefore
    // moves on to the stopped HQ unit, whose folder does hold one.
    const ServiceInfoMap infos{
        {HQ, unit(HQ, "WorkingDirectory=" + env.path(QStringLiteral("hq")), QStringLiteral("inactive"))},
        {NORMAL, unit(NORMAL, "WorkingDirectory=" + env.path(QStringLiteral("normal")))}};
    const DetectedConfig detected = detect_config_path(NORMAL, infos, std::nullopt, env.path(QStringLiteral("none")));
    QCOMPARE(detected.source, "service:" + HQ);
    QCOMPARE(detected.path.value_or(QString()), file);
    QCOMPARE(service_for_config_path(file, NORMAL, infos), std::optional<QString>(HQ));
    const QString outside = env.path(QStringLiteral("elsewhere/") + CONFIG_FILENAME);
    // A file outside every unit's folders maps to the selected unit, or to no unit when none is
    // selected.
    QCOMPARE(service_for_config_path(outside, NORMAL, infos), std::optional<QString>(NORMAL));
    QCOMPARE(service_for_config_path(outside, std::nullopt, infos), std::optional<QString>());
}

void DetectionTest::skips_units_that_do_not_exist()
{
    TestEnvironment env;
    DetectionVariables variables;
    const QString file = settings_file_in(env, QStringLiteral("hq"));
    ServiceInfo gone = unit(HQ, "WorkingDirectory=" + env.path(QStringLiteral("hq")));
    gone.exists = false;
    const QString none = env.path(QStringLiteral("none"));
    QCOMPARE(detect_config_path(HQ, {{HQ, gone}}, std::nullopt, none).source, QString());
    QCOMPARE(service_for_config_path(file, std::nullopt, {{HQ, gone}}), std::optional<QString>());
    // A unit missing from the map reads as not existing, also when it is the selected one.
    const ServiceInfoMap only_normal{{NORMAL, unit(NORMAL, "WorkingDirectory=" + env.path(QStringLiteral("hq")))}};
    // NORMAL's working directory is the hq folder, so with HQ absent from the map the file is
    // found through NORMAL.
    QCOMPARE(detect_config_path(HQ, only_normal, std::nullopt, none).source, "service:" + NORMAL);
    QCOMPARE(service_for_config_path(file, HQ, only_normal), std::optional<QString>(NORMAL));
}

void DetectionTest::finds_the_unit_through_a_link()
{
    TestEnvironment env;
    settings_file_in(env, QStringLiteral("real"));
    QVERIFY(QFile::link(env.path(QStringLiteral("real")), env.path(QStringLiteral("link"))));
    const ServiceInfoMap infos{{HQ, unit(HQ, "WorkingDirectory=" + env.path(QStringLiteral("real")))},
                               {NORMAL, unit(NORMAL, "WorkingDirectory=" + env.path(QStringLiteral("other")))}};
    const QString through_link = env.path(QStringLiteral("link/") + CONFIG_FILENAME);
    // The path through the link still maps to HQ, whose working directory names the real folder,
    // while NORMAL's folder other is never created.
    QCOMPARE(service_for_config_path(through_link, NORMAL, infos), std::optional<QString>(HQ));
    // And the other way round: the unit names the link, the user opened the real folder.
    const ServiceInfoMap linked{{NORMAL, unit(NORMAL, "WorkingDirectory=" + env.path(QStringLiteral("link")))}};
    QCOMPARE(service_for_config_path(env.path(QStringLiteral("real/") + CONFIG_FILENAME), HQ, linked),
             std::optional<QString>(NORMAL));
}

QTEST_GUILESS_MAIN(DetectionTest)
#include "tst_detection.moc"
