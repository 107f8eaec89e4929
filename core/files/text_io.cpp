#include "core/files/text_io.h"

#include "core/files/os_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t replacement_character = 0xFFFD;

// The range that the second byte of a sequence must lie in, by lead byte (Unicode table 3-7).
bool second_byte_ok(unsigned char lead, unsigned char byte)
{
    switch (lead) {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return byte >= 0x80 && byte <= 0xBF;
    }
}

int sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

void append_code_point(QString &out, char32_t code_point)
{
    if (code_point < 0x10000) {
        out.append(QChar(char16_t(code_point)));
    } else {
        out.append(QChar(QChar::highSurrogate(code_point)));
        out.append(QChar(QChar::lowSurrogate(code_point)));
    }
}

int open_or_throw(const QString &path, int flags, mode_t mode = 0666)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw OsError(errno, path);
    return fd;
}

void write_all(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw OsError(error, path);
        }
        done += written;
    }
}

void close_or_throw(int fd, const QString &path)
{
    if (::close(fd) != 0 && errno != EINTR)
        throw OsError(errno, path);
}

} // namespace

QString decode_utf8_lossy(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            out.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        const int length = sequence_length(lead);
        if (length == 0) {
            out.append(QChar(replacement_character));
            ++i;
            continue;
        }
        char32_t code_point = lead & (0xFF >> (length + 1));
        qsizetype next = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++next) {
            const bool ok = next < size && (k == 1 ? second_byte_ok(lead, data[next]) : (data[next] & 0xC0) == 0x80);
            if (!ok) {
                complete = false;
                break;
            }
            code_point = (code_point << 6) | (data[next] & 0x3F);
        }
        if (complete)
            append_code_point(out, code_point);
        else
            out.append(QChar(replacement_character)); // one mark for the maximal ill-formed part
        i = next;
    }
    return out;
}

QString to_line_feeds(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString decode_text(const QByteArray &bytes) { return to_line_feeds(decode_utf8_lossy(bytes)); }

QByteArray read_file_bytes(const QString &path)
{
    const int fd = open_or_throw(path, O_RDONLY);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno; // EISDIR lands here for a folder
            ::close(fd);
            throw OsError(error, path);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    return bytes;
}

QString read_text_file(const QString &path) { return decode_text(read_file_bytes(path)); }

void write_text_file(const QString &path, const QString &text)
{
    const int fd = open_or_throw(path, O_WRONLY | O_CREAT | O_TRUNC);
    write_all(fd, text.toUtf8(), path);
    close_or_throw(fd, path);
}

void write_text_file_atomically(const QString &path, const QString &text)
{
    const QString temporary = path + QStringLiteral(".partial");
    const int fd = open_or_throw(temporary, O_WRONLY | O_CREAT | O_TRUNC);
    write_all(fd, text.toUtf8(), temporary);
    close_or_throw(fd, temporary);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        throw OsError(error, path);
    }
}
