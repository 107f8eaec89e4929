#pragma once

#include <QString>
#include <utility>
#include <vector>

// The program's small settings store: text keys to text values, in insertion order.
using AppSettings = std::vector<std::pair<QString, QString>>;

inline const QString LAST_CONFIG_PATH_KEY = QStringLiteral("last_config_path");

QString setting_value(const AppSettings &settings, const QString &key);
void set_setting(AppSettings &settings, const QString &key, const QString &value);

// A store holds a few hundred bytes; one much larger or more deeply nested is no store of ours.
inline constexpr qint64 SETTINGS_STORE_MAX_BYTES = 1024 * 1024;
inline constexpr int SETTINGS_STORE_MAX_DEPTH = 64;

// Never fails: a missing or unusable store reads as empty, as does one above the size or
// nesting limits.
AppSettings read_app_settings();

// Never fails: failures are ignored, the caller keeps its in-memory copy. A store that is a
// symbolic link stays one: the file it names is replaced whole and keeps its permission bits.
void write_app_settings(const AppSettings &data);

// The exact bytes of the store for the given entries.
QByteArray serialize_app_settings(const AppSettings &data);
