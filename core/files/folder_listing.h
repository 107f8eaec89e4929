#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The names of a folder's entries, "." and ".." left out, as the file system spells them and
// in the order it lists them. Throws OsError (ENOENT for a folder that does not exist).
std::vector<QByteArray> folder_entry_names(const QString &folder);
