#pragma once

#include "core/files/file_identity.h"
#include "core/files/reading_loss.h"

#include <QString>

// A settings file as read once: the editor's text, what reading changed in its bytes, and the
// identity of the bytes read, not that of a second read that could see a later state.
struct SettingsFileRead
{
    QString text;
    ReadingLoss loss;
    FileIdentity identity;
};

// Throws OsError as read_file_bytes does.
SettingsFileRead read_settings_file(const QString &path);
