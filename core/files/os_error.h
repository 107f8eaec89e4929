#pragma once

#include <QString>
#include <stdexcept>

// A failure that the operating system reported on a file, described the way the
// user sees it in dialogs: "[Errno 13] Permission denied: '/path'".
class OsError : public std::runtime_error
{
public:
    OsError(int error_number, const QString &path);
    // For a failure the system's own text for the number would not explain.
    OsError(int error_number, const QString &message, const QString &path);

    int error_number() const { return number; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    int number;
};

QString os_error_text(int error_number, const QString &path);

// A file that exists but is no regular file nor folder (a FIFO, socket or device), so
// reading it whole could block or never end: "[Errno 22] Not a regular file: '/path'".
OsError not_a_regular_file(const QString &path);

// Any failure's one-line description, for dialogs that end in "{e}".
QString failure_text(const std::exception &failure);
