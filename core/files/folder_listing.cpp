/*
 * Lists a folder through opendir and readdir, skipping the two dot entries, and turns an open or
 * read failure into an OsError that carries the folder path.
 */
#include "core/files/folder_listing.h"

#include "core/files/os_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>

std::vector<QByteArray> folder_entry_names(const QString &folder)
{
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        throw OsError(errno, folder);
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on failure, so errno is cleared before each call
    // and only a nonzero value afterwards means an error.
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0)
        throw OsError(error, folder);
    return names;
}
