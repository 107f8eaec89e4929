#include "core/files/settings_store.h"

#include "core/files/paths.h"
#include "core/files/text_io.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

bool is_strict_utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

QString value_text(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    // Numbers, arrays and objects: their compact JSON text.
    return QString::fromStdString(value.dump());
}

// ordered_json keeps a repeated key at its first place with its last value.
AppSettings settings_from_json(const Json &document)
{
    AppSettings settings;
    if (!document.is_object())
        return settings;
    for (const auto &[key, value] : document.items()) {
        if (!value.is_null())
            settings.emplace_back(QString::fromStdString(key), value_text(value));
    }
    return settings;
}

// Brackets outside strings, counted before parsing: the text of a nested value is written
// recursively, so a deep enough store would overflow the stack.
bool nested_deeper_than(const QByteArray &bytes, int limit)
{
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char byte : bytes) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (byte == '\\')
                escaped = true;
            else if (byte == '"')
                in_string = false;
            continue;
        }
        if (byte == '"')
            in_string = true;
        else if ((byte == '{' || byte == '[') && ++depth > limit)
            return true;
        else if (byte == '}' || byte == ']')
            --depth;
    }
    return false;
}

} // namespace

QString setting_value(const AppSettings &settings, const QString &key)
{
    for (const auto &[entry_key, value] : settings) {
        if (entry_key == key)
            return value;
    }
    return QString();
}

void set_setting(AppSettings &settings, const QString &key, const QString &value)
{
    for (auto &entry : settings) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    settings.emplace_back(key, value);
}

AppSettings read_app_settings()
{
    QByteArray bytes;
    try {
        bytes = read_file_bytes(SETTINGS_FILE(), SETTINGS_STORE_MAX_BYTES);
    } catch (const std::exception &) {
        return {};
    }
    // The JSON reader would skip a byte-order mark; the store's format has none.
    if (bytes.startsWith("\xEF\xBB\xBF") || !is_strict_utf8(bytes)
        || nested_deeper_than(bytes, SETTINGS_STORE_MAX_DEPTH))
        return {};
    try {
        return settings_from_json(Json::parse(bytes.constBegin(), bytes.constEnd()));
    } catch (const std::exception &) {
        return {};
    }
}

// Two-space indent and ": " as the store has always been written; controls other than the short
// escapes in lower-case \u form, everything else as UTF-8.
QByteArray serialize_app_settings(const AppSettings &data)
{
    Json document = Json::object();
    for (const auto &[key, value] : data)
        document[key.toStdString()] = value.toStdString();
    return QByteArray::fromStdString(document.dump(2));
}

void write_app_settings(const AppSettings &data)
{
    try {
        ensure_dirs();
        write_file_atomically_through_links(SETTINGS_FILE(), serialize_app_settings(data));
    } catch (const std::exception &) {
        // The in-memory copy stays; the next write stores it.
    }
}
