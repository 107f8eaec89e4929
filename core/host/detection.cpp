/*
 * Finds the settings file by trying sources in a fixed order: an environment variable naming the
 * file or its folder, then the folders pointed at by each existing systemd unit (the selected unit
 * first), then the distribution path, then a remembered path. A candidate counts only when
 * is_regular_file accepts it. service_candidate_directories collects folders from the
 * WorkingDirectory property, from every absolute program path in the ExecStart property, and from
 * WorkingDirectory=, ConditionPathExists= and ExecStart= lines of the unit text, and
 * _append_unique_path drops duplicates. service_for_config_path walks the same folders in the same
 * order to find the unit whose folders hold a given file.
 */
#include "core/host/detection.h"

#include "core/files/paths.h"
#include "core/host/shell_words.h"
#include "core/text/lines.h"

namespace {

// Prefix characters stripped from ExecStart= words before the '/' test, so "-@/usr/bin/x" is read
// as "/usr/bin/x".
const QString EXEC_PREFIX_CHARACTERS = QStringLiteral("-+!@:");

// Strips leading characters while they are found in characters and stops at the first one that is
// not; a text made only of them gives an empty string.
QString without_leading(QString text, const QString &characters)
{
    qsizetype count = 0;
    while (count < text.size() && characters.contains(text.at(count)))
        ++count;
    return text.mid(count);
}

// When split_shell_words gives none, the value is split on runs of whitespace instead, so a value
// it cannot parse still yields words, with any quote marks left inside them.
QStringList exec_start_words(const QString &value)
{
    const std::optional<QStringList> words = split_shell_words(value);
    if (words)
        return *words;
    return value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The absolute path that follows "path=" or "argv[]=" at position start of systemd's ExecStart
// property ("{ path=/x/y ; argv[]=/x/y -a ; ... }"), up to a blank, ';', '}' or line end; none
// when no such path begins there.
std::optional<QStringView> exec_program_at(QStringView exec_start, qsizetype start)
{
    // Both keys are tried at the same position, and a key that is not followed by '/' is passed
    // over.
    for (const QLatin1String key : {QLatin1String("path="), QLatin1String("argv[]=")}) {
        const QStringView rest = exec_start.sliced(start);
        if (!rest.startsWith(key) || !rest.sliced(key.size()).startsWith(QLatin1Char('/')))
            continue;
        const QStringView path = rest.sliced(key.size());
        // Starts at 1 because path[0] is the '/' already checked; for "path=/usr/bin/x ;
        // argv[]=..." the view ends before the blank and is "/usr/bin/x".
        qsizetype length = 1;
        while (length < path.size() && !QStringView(u" ;}\n").contains(path[length]))
            ++length;
        return path.first(length);
    }
    return std::nullopt;
}

// Scans the property one character at a time. After a match it jumps past that path, so the path's
// own characters are not scanned again. In the shape shown above, argv[]= names the same program
// as path=, and _append_unique_path drops the repeated folder.
void add_folders_from_exec_property(QStringList &folders, const QString &exec_start)
{
    qsizetype position = 0;
    while (position < exec_start.size()) {
        const std::optional<QStringView> program = exec_program_at(exec_start, position);
        if (!program) {
            ++position;
            continue;
        }
        const QString path = normal_form(program->toString());
        // Root paths add no folder.
        if (path != QLatin1String("/") && path != QLatin1String("//"))
            _append_unique_path(folders, parent_folder(path));
        // The path view points into exec_start's own characters, so its end offset is taken from
        // the pointer difference.
        position = program->data() - exec_start.data() + program->size();
    }
}

void add_folders_from_unit_line(QStringList &folders, const QString &line)
{
    // The value is everything after the first '=', trimmed.
    const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // For these keys the value itself is the folder once leading '-' marks are dropped; a value
    // that still does not begin with '/', such as one beginning with '!', is ignored.
    if (line.startsWith(QLatin1String("WorkingDirectory=")) || line.startsWith(QLatin1String("ConditionPathExists="))) {
        const QString folder = without_leading(value, QStringLiteral("-"));
        if (folder.startsWith(QLatin1Char('/')))
            _append_unique_path(folders, folder);
    } else if (line.startsWith(QLatin1String("ExecStart="))) {
        // Every absolute word counts, not only the program: "/usr/bin/x --conf /etc/x/a.conf" adds
        // /usr/bin and /etc/x, while "--conf=/etc/x/a.conf" adds nothing.
        for (const QString &word : exec_start_words(value)) {
            const QString path = without_leading(word, EXEC_PREFIX_CHARACTERS);
            if (path.startsWith(QLatin1Char('/')))
                _append_unique_path(folders, parent_folder(path));
        }
    }
}

// The selected unit first, then the other candidates in their fixed order.
QStringList unit_order(const std::optional<QString> &selected_service)
{
    QStringList order;
    if (selected_service)
        order.append(*selected_service);
    // A selected unit that is also a candidate is listed only once, in first place.
    for (const QString &name : SERVICE_CANDIDATES) {
        if (!order.contains(name))
            order.append(name);
    }
    return order;
}

DetectedConfig found(const QString &path, const QString &source) { return DetectedConfig{path, source}; }

} // namespace

DetectedConfig environment_config_candidate()
{
    // The first variable with a non-blank value decides, even when the file it names does not
    // exist; detect_config_path checks it afterwards. Path variables are tried before folder
    // variables.
    for (const QString &name : ENV_CONFIG_PATH_NAMES) {
        const QString value = qEnvironmentVariable(name.toLatin1().constData()).trimmed();
        if (!value.isEmpty())
            return found(normalize_config_path(value), QStringLiteral("environment:") + name);
    }
    for (const QString &name : ENV_CONFIG_DIR_NAMES) {
        const QString value = qEnvironmentVariable(name.toLatin1().constData()).trimmed();
        // Only folder values get tilde expansion and normal_form here, before
        // normalize_config_path.
        if (!value.isEmpty())
            return found(normalize_config_path(normal_form(expand_tilde(value))),
                         QStringLiteral("environment:") + name);
    }
    return DetectedConfig{};
}

void _append_unique_path(QStringList &items, const std::optional<QString> &path)
{
    // An absent path adds nothing.
    if (!path)
        return;
    const QString normal = normal_form(expand_tilde(*path));
    // Existing items are compared through normal_form without tilde expansion, while the new path
    // has its tilde expanded first; the stored entry is that normal form.
    for (const QString &item : items) {
        if (normal_form(item) == normal)
            return;
    }
    items.append(normal);
}

QStringList service_candidate_directories(const ServiceInfo &info)
{
    QStringList folders;
    const QString working_directory = info.working_directory.trimmed();
    // The WorkingDirectory property comes first, and "-" alone names no folder.
    if (!working_directory.isEmpty() && working_directory != QLatin1String("-"))
        _append_unique_path(folders, working_directory);
    add_folders_from_exec_property(folders, info.exec_start);
    // Blank lines and '#' lines are skipped; each remaining trimmed line may add folders.
    for (const QString &raw_line : split_lines(info.unit_text)) {
        const QString line = raw_line.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            add_folders_from_unit_line(folders, line);
    }
    return folders;
}

DetectedConfig detect_config_path(const std::optional<QString> &selected_service, const ServiceInfoMap &infos,
                                  const std::optional<QString> &remembered_path, const QString &distribution_path)
{
    const DetectedConfig from_environment = environment_config_candidate();
    // An environment candidate that is not a regular file does not end the search; the services
    // are tried next.
    if (from_environment.path && is_regular_file(*from_environment.path))
        return from_environment;
    for (const QString &unit : unit_order(selected_service)) {
        const ServiceInfo info = infos.value(unit);
        if (!info.exists)
            continue;
        // Within a unit, folders are tried in the order service_candidate_directories gives them,
        // and the first one holding CONFIG_FILENAME wins.
        for (const QString &folder : service_candidate_directories(info)) {
            const QString candidate = normal_form(join_path(folder, CONFIG_FILENAME));
            if (is_regular_file(candidate))
                return found(candidate, QStringLiteral("service:") + unit);
        }
    }
    // The distribution path is checked before the remembered one, so a remembered path wins only
    // when the distribution file is absent.
    if (is_regular_file(distribution_path))
        return found(distribution_path, QStringLiteral("vindle-compatible"));
    if (remembered_path) {
        const QString remembered = normalize_config_path(normal_form(*remembered_path));
        if (is_regular_file(remembered))
            return found(remembered, QStringLiteral("remembered"));
    }
    return DetectedConfig{};
}

std::optional<QString> service_for_config_path(const QString &path, const std::optional<QString> &selected_service,
                                               const ServiceInfoMap &infos)
{
    // Compares the file's folder, not the file name, against each unit's folders in detection
    // order, so the selected unit wins when several units share a folder.
    const QString folder = parent_folder(path);
    for (const QString &unit : unit_order(selected_service)) {
        const ServiceInfo info = infos.value(unit);
        if (!info.exists)
            continue;
        for (const QString &candidate_folder : service_candidate_directories(info)) {
            if (paths_equal(folder, candidate_folder))
                return unit;
        }
    }
    // When no unit matches, the selected service is returned, which may itself be none.
    return selected_service;
}
