/*
 * Builds the text that OsError carries, "[Errno N] message: 'path'", with the message taken from
 * strerror or given by the caller, and keeps the number beside it.
 */
#include "core/files/os_error.h"

#include <cerrno>
#include <cstring>

namespace {

QString errno_form(int error_number, const QString &message, const QString &path)
{
    return QStringLiteral("[Errno %1] %2: '%3'").arg(error_number).arg(message, path);
}

} // namespace

QString os_error_text(int error_number, const QString &path)
{
    // strerror's text is in the locale's encoding, hence fromLocal8Bit; error 2 with path /x gives
    // "[Errno 2] No such file or directory: '/x'" in an English locale.
    return errno_form(error_number, QString::fromLocal8Bit(std::strerror(error_number)), path);
}

OsError::OsError(int error_number, const QString &path)
    : std::runtime_error(os_error_text(error_number, path).toStdString()), number(error_number)
{}

OsError::OsError(int error_number, const QString &message, const QString &path)
    : std::runtime_error(errno_form(error_number, message, path).toStdString()), number(error_number)
{}

// EINVAL's own text would not say what was refused, so the message is given here.
OsError not_a_regular_file(const QString &path) { return OsError(EINVAL, QStringLiteral("Not a regular file"), path); }

QString failure_text(const std::exception &failure) { return QString::fromUtf8(failure.what()); }
