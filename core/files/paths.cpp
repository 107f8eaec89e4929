/*
 * Derives the working folders from the home folder and handles paths mostly as text: folding to a
 * normal form, joining, taking parents, expanding a tilde and completing typed settings paths. The
 * file system is asked only to create folders parent first, for the stat tests, for link reading
 * and for account and current-folder lookups. paths_equal makes both paths absolute and resolves
 * each link by link, so two spellings of one place compare equal.
 */
#include "core/files/paths.h"

#include "core/files/os_error.h"

#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// The re-entrant lookups, because detection also runs on worker threads.
std::optional<QString> account_home(const char *name, bool by_uid)
{
    // The suggested size may be unknown (-1), so 16384 bytes are used then; a buffer too small
    // makes the lookup fail and give no value.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // By uid the name is ignored and the real user's entry is read.
    const int error = by_uid ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                             : ::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

bool has_extension(const QString &component)
{
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // A dot at the start or at the end is no extension: ".conf" and "name." give false, "a.conf"
    // true.
    return dot > 0 && dot < component.size() - 1;
}

QString last_component(const QString &normal) { return normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1); }

void make_folder_with_parents(const QString &folder)
{
    if (::mkdir(native(folder).constData(), 0777) == 0)
        return;
    int error = errno;
    // On ENOENT a parent is missing: it is made first, recursively, and the folder tried once
    // more, unless the parent is the folder itself or ".".
    if (error == ENOENT) {
        const QString parent = parent_folder(folder);
        if (parent != folder && parent != QLatin1String(".")) {
            make_folder_with_parents(parent);
            if (::mkdir(native(folder).constData(), 0777) == 0)
                return;
            error = errno;
        }
    }
    // An existing entry is accepted only when it is, or links to, a folder; a file there fails
    // with EEXIST.
    if (error == EEXIST && is_folder(folder))
        return;
    throw OsError(error, folder);
}

// The target of a symbolic link; no value for anything else.
std::optional<QString> link_target(const QString &link)
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink(native(link).constData(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        // A result that fills the buffer may be cut short, so the read is repeated with twice the
        // room.
        if (size_t(length) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

// Resolves an absolute path component by component; missing parts stay as they are, and
// a chain of links longer than the system allows is taken as a loop: from there on the
// rest is only folded as text.
QString resolve_existing_prefix(const QString &absolute)
{
    constexpr int link_limit = 40;
    QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved;
    int links_followed = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            // resolved holds only resolved components, so dropping its last one reaches the real
            // parent: "/a/b" becomes "/a", "/a" becomes empty, the root, and the root stays empty.
            resolved = resolved.left(qMax<qsizetype>(resolved.lastIndexOf(QLatin1Char('/')), 0));
            continue;
        }
        const QString candidate = resolved + QLatin1Char('/') + component;
        // Once 40 links were followed no more are read, so every later component is appended as
        // text.
        const std::optional<QString> target =
            links_followed < link_limit ? link_target(candidate) : std::optional<QString>();
        if (!target) {
            resolved = candidate;
            continue;
        }
        ++links_followed;
        // An absolute target restarts from the root, a relative one goes on from the link's
        // folder; its components go before those still pending, so links within it are resolved
        // too.
        if (target->startsWith(QLatin1Char('/')))
            resolved.clear();
        pending = target->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

// No value when the current folder cannot be named, for example after it was deleted.
std::optional<QString> against_current_folder(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    std::vector<char> buffer(4096);
    // ERANGE means the name is longer than the buffer; any other error, such as a deleted current
    // folder, gives no value.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return join_path(QFile::decodeName(buffer.data()), path);
}

} // namespace

QString home_folder()
{
    // An empty HOME would put the working folders below the current folder.
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // Without HOME the user database is asked, and without an entry there "/" is used.
    return account_home(nullptr, true).value_or(QStringLiteral("/"));
}

QString APP_DIR() { return join_path(normal_form(home_folder()), QStringLiteral("CorvaneALSAHostSettingEditor")); }
QString OUTPUT_DIR() { return join_path(APP_DIR(), QStringLiteral("output")); }
QString OUTPUT_FILE() { return join_path(OUTPUT_DIR(), CONFIG_FILENAME); }
QString BACKUP_DIR() { return join_path(APP_DIR(), QStringLiteral("backup")); }
QString BACKUP_AUTO_DIR() { return join_path(BACKUP_DIR(), QStringLiteral("auto")); }
QString BACKUP_MANUAL_DIR() { return join_path(BACKUP_DIR(), QStringLiteral("manual")); }
QString PROFILES_DIR() { return join_path(APP_DIR(), QStringLiteral("profiles")); }

QString SETTINGS_DIR()
{
    return join_path(join_path(normal_form(home_folder()), QStringLiteral(".config")),
                     QStringLiteral("CorvaneAlsaEditor"));
}

QString SETTINGS_FILE() { return join_path(SETTINGS_DIR(), QStringLiteral("settings.json")); }

void ensure_dirs()
{
    // Each is made with its parents, so the order only decides which failure is thrown first.
    const QStringList folders = {APP_DIR(),           OUTPUT_DIR(),   BACKUP_DIR(),  BACKUP_AUTO_DIR(),
                                 BACKUP_MANUAL_DIR(), PROFILES_DIR(), SETTINGS_DIR()};
    for (const QString &folder : folders)
        make_folder_with_parents(folder);
}

QString normal_form(const QString &path)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    // POSIX leaves exactly two leading slashes to the system, so they stay.
    const bool double_root = path.startsWith(QLatin1String("//")) && !path.startsWith(QLatin1String("///"));
    QStringList kept;
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component != QLatin1String("."))
            kept.append(component);
    }
    // "//a/./b/" gives "//a/b", "///a" gives "/a", and "./" keeps no component and gives ".".
    const QString root = double_root ? QStringLiteral("//") : absolute ? QStringLiteral("/") : QString();
    const QString joined = root + kept.join(QLatin1Char('/'));
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString join_path(const QString &folder, const QString &component)
{
    // An empty folder adds nothing, so the component stays as it is, relative if it was.
    if (folder.isEmpty())
        return component;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + component;
    return folder + QLatin1Char('/') + component;
}

QString parent_folder(const QString &path)
{
    const QString normal = normal_form(path);
    const qsizetype slash = normal.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    // A slash that belongs to the root keeps the root: "/a" gives "/", "//a" gives "//", while
    // "/a/b" gives "/a".
    const qsizetype root_length = normal.startsWith(QLatin1String("//")) ? 2 : 1;
    if (slash < root_length)
        return normal.left(root_length);
    return normal.left(slash);
}

QString expand_tilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        slash = path.size();
    // The name runs from after "~" to the first slash; an empty name means the current user's
    // home, any other is looked up in the user database.
    const QString name = path.mid(1, slash - 1);
    std::optional<QString> home =
        name.isEmpty() ? std::optional<QString>(home_folder()) : account_home(native(name).constData(), false);
    if (!home)
        return path;
    // Trailing slashes are dropped so the rest keeps a single one: home "/" and "~/x" give "/x",
    // and a bare "~" gives empty text, which becomes "/".
    while (home->endsWith(QLatin1Char('/')))
        home->chop(1);
    const QString expanded = *home + path.mid(slash);
    return expanded.isEmpty() ? QStringLiteral("/") : expanded;
}

QString normalize_config_path(const std::optional<QString> &path_value)
{
    QString text = path_value.value_or(QString()).trimmed();
    // Double quotes come off both ends first, then single ones, so "'/etc/x'" in double quotes
    // becomes /etc/x; text left empty gives the bare file name.
    while (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    while (text.startsWith(QLatin1Char('\'')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\'')))
        text.chop(1);
    if (text.isEmpty())
        return CONFIG_FILENAME;

    const QString expanded = expand_tilde(text);
    const QString normal = normal_form(expanded);
    const QString name = last_component(normal);
    // A folder on disk, a trailing slash as typed, or a last component other than the file name
    // and without extension counts as a folder: "/etc/foo" becomes
    // "/etc/foo/syncalsa_setting.inf", "/etc/foo.conf" stays.
    const bool names_folder =
        is_folder(expanded) || text.endsWith(QLatin1Char('/')) || (name != CONFIG_FILENAME && !has_extension(name));
    return names_folder ? normal_form(join_path(normal, CONFIG_FILENAME)) : normal;
}

bool is_regular_file(const QString &path)
{
    struct stat info = {};
    return !path.isEmpty() && ::stat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(const QString &path)
{
    struct stat info = {};
    return !path.isEmpty() && ::stat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool paths_equal(const QString &path_a, const QString &path_b)
{
    const std::optional<QString> absolute_a = against_current_folder(path_a);
    const std::optional<QString> absolute_b = against_current_folder(path_b);
    // When the current folder cannot be named, only the normal forms are compared, with no links
    // followed.
    if (!absolute_a || !absolute_b)
        return normal_form(path_a) == normal_form(path_b);
    return resolve_existing_prefix(*absolute_a) == resolve_existing_prefix(*absolute_b);
}

QString absolute_path(const QString &path) { return normal_form(against_current_folder(path).value_or(path)); }
