/*
 * Checks the path helpers without a GUI: normal_form and parent_folder, the HOME-based folder
 * functions, expand_tilde, ensure_dirs, normalize_config_path, paths_equal, and the file-kind
 * tests. Most cases build a TestEnvironment with a temporary home, fill it with folders, files and
 * symlinks through make_folder, write_file and make_link, and use a CurrentFolder guard to make
 * that home the working folder so relative paths resolve inside it. Data rows write {home} for the
 * temporary home path, and at_home swaps in the real path just before each call.
 */
#include "core/files/os_error.h"
#include "core/files/paths.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Test paths are written with {home} for the temporary home folder.
QString at_home(QString text, const TestEnvironment &env) { return text.replace(QLatin1String("{home}"), env.home()); }

// A failing QVERIFY here only returns from this helper; the failure is still recorded, but the
// calling test goes on.
void make_folder(const TestEnvironment &env, const QString &relative) { QVERIFY(QDir().mkpath(env.path(relative))); }

// The target is stored as given, so a relative target resolves from the link's own folder.
void make_link(const TestEnvironment &env, const QString &target, const QString &relative)
{
    QVERIFY(QFile::link(target, env.path(relative)));
}

// Runs a test body with the temporary home as the current folder.
class CurrentFolder
{
public:
    // Saves the working folder before switching, so the destructor can return to it.
    explicit CurrentFolder(const QString &folder) : previous(QDir::currentPath()) { QDir::setCurrent(folder); }
    // Restores the previous folder even when a QVERIFY returns from the test early.
    ~CurrentFolder() { QDir::setCurrent(previous); }

private:
    QString previous;
};

} // namespace

class PathsTest : public QObject
{
    Q_OBJECT

private slots:
    void normal_form_keeps_dot_dot_data();
    void normal_form_keeps_dot_dot();
    void folders_follow_home_at_each_call();
    void expands_tilde_data();
    void expands_tilde();
    void ensure_dirs_creates_all_with_the_mask();
    void ensure_dirs_stops_at_a_file_in_the_way_data();
    void ensure_dirs_stops_at_a_file_in_the_way();
    void normalizes_config_paths_data();
    void normalizes_config_paths();
    void compares_resolved_paths_data();
    void compares_resolved_paths();
    void compares_text_when_the_current_folder_is_gone();
    void tests_file_kinds_through_links();
};

// normal_form folds slash runs and drops single dots, but it keeps every .. as written, because
// folding it would be wrong when the part before it is a link. For example, /a/./b/../c/. becomes
// /a/b/../c. parent_folder cuts the normal form at its last slash, giving /a/b/.. rather than /a,
// and a bare name has the parent dot.
void PathsTest::normal_form_keeps_dot_dot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("parent");
    QTest::newRow("runs of slashes") << "/a//b///c"
                                     << "/a/b/c"
                                     << "/a/b";
    QTest::newRow("dots dropped, dot-dot kept") << "/a/./b/../c/."
                                                << "/a/b/../c"
                                                << "/a/b/..";
    QTest::newRow("trailing slash") << "/a/b/"
                                    << "/a/b"
                                    << "/a";
    // Exactly two leading slashes are kept as written, while three or more fold to one.
    QTest::newRow("exactly two leading slashes kept") << "//srv/x"
                                                      << "//srv/x"
                                                      << "//srv";
    QTest::newRow("three leading slashes fold") << "///srv/x"
                                                << "/srv/x"
                                                << "/srv";
    QTest::newRow("root") << "/"
                          << "/"
                          << "/";
    QTest::newRow("relative stays relative") << "./a/../B"
                                             << "a/../B"
                                             << "a/..";
    QTest::newRow("bare name") << "name.inf"
                               << "name.inf"
                               << ".";
    QTest::newRow("only dots") << "./."
                               << "."
                               << ".";
}

void PathsTest::normal_form_keeps_dot_dot()
{
    QFETCH(QString, path);
    QFETCH(QString, normal);
    QFETCH(QString, parent);
    QCOMPARE(normal_form(path), normal);
    QCOMPARE(parent_folder(path), parent);
}

void PathsTest::folders_follow_home_at_each_call()
{
    TestEnvironment env;
    // HOME is given with a trailing slash, yet the joined paths must show a single slash.
    qputenv("HOME", QFile::encodeName(env.home() + QStringLiteral("/")));
    QCOMPARE(SETTINGS_FILE(), env.home() + QStringLiteral("/.config/CorvaneAlsaEditor/settings.json"));
    QCOMPARE(OUTPUT_FILE(), env.home() + QStringLiteral("/CorvaneALSAHostSettingEditor/output/syncalsa_setting.inf"));
    QCOMPARE(BACKUP_MANUAL_DIR(), env.home() + QStringLiteral("/CorvaneALSAHostSettingEditor/backup/manual"));
    // Changing HOME again must change the result, so the folders are worked out at each call, not
    // cached.
    qputenv("HOME", "/other/home");
    QCOMPARE(APP_DIR(), QStringLiteral("/other/home/CorvaneALSAHostSettingEditor"));
}

void PathsTest::expands_tilde_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expanded");
    // The root row takes its expected home from the account database. If there is no such account,
    // it expects ~root to stay as written.
    const passwd *root = ::getpwnam("root");
    const QString root_home = root ? QFile::decodeName(root->pw_dir) : QStringLiteral("~root");
    QTest::newRow("tilde alone") << "~"
                                 << "{home}";
    QTest::newRow("tilde slash") << "~/audio/x.inf"
                                 << "{home}/audio/x.inf";
    QTest::newRow("named account") << "~root/x" << root_home + QStringLiteral("/x");
    // An unknown account name, and a tilde anywhere but the start, are left untouched.
    QTest::newRow("unknown account left as is") << "~no_such_account_corvane/x"
                                                << "~no_such_account_corvane/x";
    QTest::newRow("tilde later in the text") << "a/~/b"
                                             << "a/~/b";
}

void PathsTest::expands_tilde()
{
    QFETCH(QString, path);
    QFETCH(QString, expanded);
    TestEnvironment env;
    QCOMPARE(expand_tilde(path), at_home(expanded, env));
}

void PathsTest::ensure_dirs_creates_all_with_the_mask()
{
    TestEnvironment env;
    // With umask 027, folders asked for with 0777 end up 0750, which the loop checks on every
    // folder including the .config parent. The mask is restored before any check can return early.
    const mode_t previous_mask = ::umask(027);
    ensure_dirs();
    // The second call meets folders that already exist and must not throw.
    ensure_dirs(); // existing folders are no failure
    ::umask(previous_mask);
    for (const QString &folder : {APP_DIR(), OUTPUT_DIR(), BACKUP_AUTO_DIR(), BACKUP_MANUAL_DIR(), PROFILES_DIR(),
                                  SETTINGS_DIR(), env.path(QStringLiteral(".config"))}) {
        struct stat info = {};
        QVERIFY2(::stat(QFile::encodeName(folder).constData(), &info) == 0, qPrintable(folder));
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0750));
    }
}

void PathsTest::ensure_dirs_stops_at_a_file_in_the_way_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<int>("error_number");
    QTest::addColumn<QString>("failed_folder");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("not_created");
    const QString app = QStringLiteral("CorvaneALSAHostSettingEditor");
    // A file at backup stops the run with EEXIST there. The app folder and output already exist by
    // then, while profiles and the config folder were never reached, which pins the creation
    // order.
    QTest::newRow("file named like a folder")
        << app + "/backup" << EEXIST << app + "/backup" << QStringList{app, app + "/output"}
        << QStringList{app + "/profiles", ".config/CorvaneAlsaEditor"};
    // A file named .config makes the config folder fail with ENOTDIR. By then, every folder under
    // the app folder has already been made.
    QTest::newRow("file in place of a parent")
        << ".config" << ENOTDIR << ".config/CorvaneAlsaEditor" << QStringList{app + "/backup/manual", app + "/profiles"}
        << QStringList{};
}

void PathsTest::ensure_dirs_stops_at_a_file_in_the_way()
{
    QFETCH(QString, blocker);
    QFETCH(int, error_number);
    QFETCH(QString, failed_folder);
    QFETCH(QStringList, created);
    QFETCH(QStringList, not_created);
    TestEnvironment env;
    env.write_file(blocker, "not a folder");
    // ensure_dirs must throw OsError whose description matches os_error_text for the same errno
    // and folder.
    try {
        ensure_dirs();
        QFAIL("a file in the way must stop ensure_dirs");
    } catch (const OsError &error) {
        QCOMPARE(error.error_number(), error_number);
        QCOMPARE(error.description(), os_error_text(error_number, env.path(failed_folder)));
    }
    for (const QString &folder : created)
        QVERIFY2(is_folder(env.path(folder)), qPrintable(folder));
    for (const QString &folder : not_created)
        QVERIFY2(!QFileInfo::exists(env.path(folder)), qPrintable(folder));
}

void PathsTest::normalizes_config_paths_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<QString>("expected");
    const std::optional<QString> absent;
    const QString file = CONFIG_FILENAME;
    // Absent, empty, blank or quotes-only values all fall back to the bare settings file name.
    QTest::newRow("no value") << absent << file;
    QTest::newRow("empty") << std::optional<QString>("") << file;
    QTest::newRow("whitespace only") << std::optional<QString>(" \t\n ") << file;
    QTest::newRow("quotes only") << std::optional<QString>(" \"''\" ") << file;
    // The rows show that outer blanks are trimmed first, then a surrounding double-quote pair is
    // removed, then a single-quote pair. Double quotes inside single quotes therefore survive, and
    // a blank inside quotes stays.
    QTest::newRow("double inside single keeps double")
        << std::optional<QString>("'\"{home}/x.inf\"'") << "\"{home}/x.inf\"";
    QTest::newRow("single inside double loses both") << std::optional<QString>("\"'{home}/x.inf'\"") << "{home}/x.inf";
    QTest::newRow("blank inside quotes stays") << std::optional<QString>("\" {home}/x.inf\"") << " {home}/x.inf";
    QTest::newRow("outer blanks trimmed") << std::optional<QString>("  {home}/x.inf\t") << "{home}/x.inf";
    // A tilde naming only a folder gets the file name appended, just as a folder typed in full
    // does.
    QTest::newRow("tilde alone") << std::optional<QString>("~") << "{home}/" + file;
    QTest::newRow("tilde folder") << std::optional<QString>("~/audio") << "{home}/audio/" + file;
    QTest::newRow("tilde file") << std::optional<QString>("~/audio/host.inf") << "{home}/audio/host.inf";
    QTest::newRow("unknown account") << std::optional<QString>("~no_such_account_corvane/a.inf")
                                     << "~no_such_account_corvane/a.inf";
    // Any existing folder gets the file name appended, even one whose name has an extension, one
    // named exactly like the settings file, or a link to a folder.
    QTest::newRow("folder with extension") << std::optional<QString>("{home}/conf.d") << "{home}/conf.d/" + file;
    QTest::newRow("folder named like the file")
        << std::optional<QString>("{home}/" + file) << "{home}/" + file + "/" + file;
    QTest::newRow("link to a folder") << std::optional<QString>("{home}/link.d") << "{home}/link.d/" + file;
    // An existing regular file without an extension is still treated as a folder, which is what
    // the not-a-directory load failure builds on.
    QTest::newRow("file without extension") << std::optional<QString>("{home}/plainfile") << "{home}/plainfile/" + file;
    QTest::newRow("existing settings file") << std::optional<QString>("{home}/audio/" + file) << "{home}/audio/" + file;
    // For missing paths, the last name decides: with an extension it is kept as a file, and
    // without one, or with a trailing slash, the settings file name is appended.
    QTest::newRow("missing settings file") << std::optional<QString>("/srv/none//" + file) << "/srv/none/" + file;
    QTest::newRow("missing with slash") << std::optional<QString>("/srv/host.d/") << "/srv/host.d/" + file;
    QTest::newRow("missing without extension") << std::optional<QString>("/srv/host") << "/srv/host/" + file;
    QTest::newRow("missing with extension") << std::optional<QString>("/srv/host.d") << "/srv/host.d";
    QTest::newRow("other inf file") << std::optional<QString>("/srv/other.inf") << "/srv/other.inf";
    // A leading dot or a trailing dot does not count as an extension, but in a.b.c the final .c
    // does.
    QTest::newRow("hidden name has no extension") << std::optional<QString>("/srv/.hidden") << "/srv/.hidden/" + file;
    QTest::newRow("trailing dot has no extension") << std::optional<QString>("/srv/name.") << "/srv/name./" + file;
    QTest::newRow("last extension counts") << std::optional<QString>("/srv/a.b.c") << "/srv/a.b.c";
    // The result keeps the normal form, so exactly two leading slashes and the .. both stay.
    QTest::newRow("normal form kept") << std::optional<QString>("//srv/./a/../b.inf") << "//srv/a/../b.inf";
    // Relative values stay relative and are judged against the working folder set by
    // CurrentFolder.
    QTest::newRow("relative folder") << std::optional<QString>("conf.d") << "conf.d/" + file;
    QTest::newRow("relative missing") << std::optional<QString>("./sub/host") << "sub/host/" + file;
    QTest::newRow("relative file") << std::optional<QString>("../up/x.inf") << "../up/x.inf";
}

void PathsTest::normalizes_config_paths()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(QString, expected);
    TestEnvironment env;
    make_folder(env, QStringLiteral("audio"));
    make_folder(env, QStringLiteral("conf.d"));
    make_folder(env, CONFIG_FILENAME);
    make_link(env, env.path(QStringLiteral("conf.d")), QStringLiteral("link.d"));
    env.write_file(QStringLiteral("plainfile"), "x");
    env.write_file(QStringLiteral("audio/") + CONFIG_FILENAME, "x");
    CurrentFolder current(env.home());
    if (value)
        value = at_home(*value, env);
    // Both the value and the expected text get {home} replaced by the same temporary home.
    QCOMPARE(normalize_config_path(value), at_home(expected, env));
}

void PathsTest::compares_resolved_paths_data()
{
    QTest::addColumn<QString>("path_a");
    QTest::addColumn<QString>("path_b");
    QTest::addColumn<bool>("equal");
    // paths_equal resolves links through the parts that exist and keeps the missing rest as text,
    // so link/missing/x equals real/missing/x.
    QTest::newRow("link to folder") << "{home}/link"
                                    << "{home}/real" << true;
    QTest::newRow("through a link") << "{home}/link/sub/"
                                    << "{home}/real/./sub" << true;
    QTest::newRow("missing parts kept") << "{home}/link/missing/x"
                                        << "{home}/real/missing/x" << true;
    QTest::newRow("missing parts differ") << "{home}/link/missing/x"
                                          << "{home}/real/missing/y" << false;
    // Where nothing exists, .. is folded as text, so /a/b/.. equals /a.
    QTest::newRow("dot-dot on missing path") << "/a/b/.."
                                             << "/a" << true;
    QTest::newRow("dot-dot after missing part") << "{home}/missing/../real"
                                                << "{home}/real" << true;
    // Here .. is applied after resolving other/to_sub to real/sub, so the result is real rather
    // than the textual parent other.
    QTest::newRow("link resolved before dot-dot") << "{home}/other/to_sub/.."
                                                  << "{home}/real" << true;
    QTest::newRow("not the textual parent") << "{home}/other/to_sub/.."
                                            << "{home}/other" << false;
    QTest::newRow("relative against current folder") << "real/sub"
                                                     << "{home}/link/sub" << true;
    // Comparison is case-sensitive, so real and Real differ.
    QTest::newRow("letter case counts") << "{home}/real"
                                        << "{home}/Real" << false;
    // In a link loop, resolving stops and the rest compares as text. The looping link then is no
    // folder, so it does not equal real.
    QTest::newRow("link loop stops resolving") << "{home}/loop_a/x"
                                               << "{home}/loop_a/./x" << true;
    QTest::newRow("link loop is no folder") << "{home}/loop_a"
                                            << "{home}/real" << false;
    QTest::newRow("self link") << "{home}/self/x"
                               << "{home}/self/x" << true;
}

void PathsTest::compares_resolved_paths()
{
    QFETCH(QString, path_a);
    QFETCH(QString, path_b);
    QFETCH(bool, equal);
    TestEnvironment env;
    make_folder(env, QStringLiteral("real/sub"));
    make_folder(env, QStringLiteral("other"));
    make_link(env, env.path(QStringLiteral("real")), QStringLiteral("link"));
    // The relative target ../real/sub resolves from the other folder, so to_sub points at
    // real/sub.
    make_link(env, QStringLiteral("../real/sub"), QStringLiteral("other/to_sub"));
    // loop_a and loop_b point at each other, and self points at itself.
    make_link(env, QStringLiteral("loop_b"), QStringLiteral("loop_a"));
    make_link(env, QStringLiteral("loop_a"), QStringLiteral("loop_b"));
    make_link(env, QStringLiteral("self"), QStringLiteral("self"));
    CurrentFolder current(env.home());
    // Each pair is compared both ways, so the result must not depend on argument order.
    QCOMPARE(paths_equal(at_home(path_a, env), at_home(path_b, env)), equal);
    QCOMPARE(paths_equal(at_home(path_b, env), at_home(path_a, env)), equal);
}

void PathsTest::compares_text_when_the_current_folder_is_gone()
{
    // Deleting the working folder while it is current leaves relative paths nothing to resolve
    // against.
    auto doomed = std::make_unique<QTemporaryDir>();
    CurrentFolder current(doomed->path());
    doomed.reset();
    // With nothing to resolve, only normal forms are compared. Slash runs and single dots still
    // fold, but a/b/.. stays unequal to a because .. is kept.
    QVERIFY(paths_equal(QStringLiteral("a/./b/"), QStringLiteral("a//b")));
    QVERIFY(!paths_equal(QStringLiteral("a/b/.."), QStringLiteral("a")));
}

void PathsTest::tests_file_kinds_through_links()
{
    TestEnvironment env;
    const QString file = env.write_file(QStringLiteral("f.inf"), "x");
    make_link(env, file, QStringLiteral("file_link"));
    make_link(env, env.home(), QStringLiteral("folder_link"));
    make_link(env, env.path(QStringLiteral("missing")), QStringLiteral("broken"));
    // Both kind tests follow links. A broken link, an empty path, and a path below a regular file
    // count as neither kind.
    QVERIFY(is_regular_file(file) && !is_folder(file));
    QVERIFY(is_regular_file(env.path(QStringLiteral("file_link"))));
    QVERIFY(is_folder(env.path(QStringLiteral("folder_link"))));
    QVERIFY(!is_regular_file(env.path(QStringLiteral("broken"))) && !is_folder(env.path(QStringLiteral("broken"))));
    QVERIFY(!is_regular_file(QString()) && !is_folder(QString()));
    QVERIFY(!is_regular_file(file + QStringLiteral("/below")));
}

// QTEST_GUILESS_MAIN runs these tests with a core application only, since no widget is built.
QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
