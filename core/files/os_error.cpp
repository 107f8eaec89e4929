#include "core/files/os_error.h"

#include <cstring>

QString os_error_text(int error_number, const QString &path)
{
    return QStringLiteral("[Errno %1] %2: '%3'")
        .arg(error_number)
        .arg(QString::fromLocal8Bit(std::strerror(error_number)), path);
}

OsError::OsError(int error_number, const QString &path)
    : std::runtime_error(os_error_text(error_number, path).toStdString()), number(error_number)
{}

QString failure_text(const std::exception &failure) { return QString::fromUtf8(failure.what()); }
