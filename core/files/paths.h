#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// File name of the host settings file; appended wherever a folder is completed to a file.
inline const QString CONFIG_FILENAME = QStringLiteral("syncalsa_setting.inf");
inline constexpr int AUTO_BACKUP_KEEP_COUNT = 20;

// The working folders, derived from the home folder (HOME, else the user database).
QString home_folder();
QString APP_DIR();
QString OUTPUT_DIR();
QString OUTPUT_FILE();
QString BACKUP_DIR();
QString BACKUP_AUTO_DIR();
QString BACKUP_MANUAL_DIR();
QString PROFILES_DIR();
QString SETTINGS_DIR();
QString SETTINGS_FILE();

// Creates the working folders in their fixed order; throws OsError on the first failure.
void ensure_dirs();

// The normal form: runs of "/" folded (a leading "//" kept), "." dropped, trailing "/"
// dropped; ".." and letter case stay, links are not followed, relative stays relative.
QString normal_form(const QString &path);

// Joins a folder and a component with exactly one "/".
QString join_path(const QString &folder, const QString &component);

// The path against the current folder, in normal form; links and ".." are left alone.
QString absolute_path(const QString &path);

// The folder part of a path in normal form ("." for a bare file name).
QString parent_folder(const QString &path);

// Expands a leading "~" or "~name"; an unknown account leaves the text as it is.
QString expand_tilde(const QString &path);

// The path of a settings file from typed or detected text: quotes and blanks trimmed, the
// tilde expanded, the file name appended to a folder or an extensionless name. A caller
// that holds a path rather than typed text passes its normal form, so that no trailing "/"
// is mistaken for a folder mark.
QString normalize_config_path(const std::optional<QString> &path_value);

// Whether two paths name the same place once links, "." and ".." are resolved.
bool paths_equal(const QString &path_a, const QString &path_b);

// Regular file or folder tests that follow links; a test that cannot be made says no.
bool is_regular_file(const QString &path);
bool is_folder(const QString &path);
