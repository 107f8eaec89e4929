#include "core/files/text_io.h"

#include "core/files/os_error.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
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

int open_or_throw(const QByteArray &name, const QString &shown_path, int flags, mode_t mode = 0666)
{
    int fd;
    do {
        fd = ::open(name.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw OsError(errno, shown_path);
    return fd;
}

int open_or_throw(const QString &path, int flags, mode_t mode = 0666)
{
    return open_or_throw(QFile::encodeName(path), path, flags, mode);
}

void write_all(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw OsError(errno, path);
        }
        done += written;
    }
}

void close_or_throw(int fd, const QString &path)
{
    if (::close(fd) != 0 && errno != EINTR)
        throw OsError(errno, path);
}

// Closes the descriptor also when the writing fails; closing can report a failed delayed write.
void write_and_close(int fd, const QByteArray &bytes, const QString &path)
{
    try {
        write_all(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    close_or_throw(fd, path);
}

void refuse_unless_regular(const struct stat &status, const QString &path)
{
    if (S_ISREG(status.st_mode))
        return;
    if (S_ISDIR(status.st_mode))
        throw OsError(EISDIR, path);
    throw not_a_regular_file(path);
}

QByteArray read_at_most(int fd, qint64 limit, qint64 expected_size, const QString &path)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(expected_size, limit) + 1));
    char buffer[65536];
    for (;;) {
        // One byte past the limit tells a file that grew while read.
        const qint64 wanted = std::min<qint64>(qint64(sizeof buffer), limit + 1 - bytes.size());
        const ssize_t got = ::read(fd, buffer, size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw OsError(errno, path);
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
        if (bytes.size() > limit)
            throw OsError(EFBIG, path);
    }
}

// Writes the bytes into a new file at temporary and renames it over target. On any failure
// the new file is removed, so the target stays whole and nothing is left beside it.
void replace_by_rename(const QByteArray &temporary, const QByteArray &target, const QByteArray &bytes,
                       std::optional<mode_t> kept_mode)
{
    const QString shown_temporary = QFile::decodeName(temporary);
    // A leftover of an interrupted write may be anything, even a link; it is never written through.
    ::unlink(temporary.constData());
    const int fd = open_or_throw(temporary, shown_temporary, O_WRONLY | O_CREAT | O_EXCL, kept_mode.value_or(0666));
    try {
        // The creation mode was narrowed by the umask; the kept bits are set whole.
        if (kept_mode && ::fchmod(fd, *kept_mode) != 0) {
            const int error = errno;
            ::close(fd);
            throw OsError(error, shown_temporary);
        }
        write_and_close(fd, bytes, shown_temporary);
        if (::rename(temporary.constData(), target.constData()) != 0)
            throw OsError(errno, QFile::decodeName(target));
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
}

QByteArray read_link(const QByteArray &link, const QString &shown_path)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            throw OsError(errno, shown_path);
        if (length < target.size()) {
            target.truncate(length);
            return target;
        }
        target.resize(target.size() * 2); // possibly cut short: read again with more room
    }
}

QByteArray folder_of(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : path.left(slash);
}

struct LinkChainEnd
{
    QByteArray path;
    std::optional<mode_t> mode; // none when nothing is there yet
};

// Where a chain of symbolic links ends; a missing end is where a new file goes, as a plain
// write through the link would put it.
LinkChainEnd follow_links(const QString &path)
{
    constexpr int most_links_followed = 40; // as the kernel allows in one path
    QByteArray current = QFile::encodeName(path);
    for (int followed = 0; followed <= most_links_followed; ++followed) {
        struct stat status = {};
        if (::lstat(current.constData(), &status) != 0)
            return {current, std::nullopt};
        if (!S_ISLNK(status.st_mode))
            return {current, mode_t(status.st_mode & 07777)};
        const QByteArray target = read_link(current, path);
        current = target.startsWith('/') ? target : folder_of(current) + '/' + target;
    }
    throw OsError(ELOOP, path);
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
            // A run of ASCII goes in at once; settings files are mostly ASCII.
            qsizetype end = i + 1;
            while (end < size && data[end] < 0x80)
                ++end;
            out.append(QLatin1StringView(bytes.constData() + i, end - i));
            i = end;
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

int open_regular_file(const QString &path, struct stat &status)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening too: opening a device can act on it, and a socket cannot be opened.
    if (::stat(name.constData(), &status) == 0)
        refuse_unless_regular(status, path);
    const int fd = open_or_throw(name, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    try {
        if (::fstat(fd, &status) != 0)
            throw OsError(errno, path);
        refuse_unless_regular(status, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

QByteArray read_file_bytes(const QString &path, qint64 limit, struct stat *status)
{
    struct stat opened = {};
    const int fd = open_regular_file(path, opened);
    QByteArray bytes;
    try {
        if (opened.st_size > limit)
            throw OsError(EFBIG, path);
        bytes = read_at_most(fd, limit, opened.st_size, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (status)
        *status = opened;
    return bytes;
}

QString read_text_file(const QString &path) { return decode_text(read_file_bytes(path)); }

void write_text_file(const QString &path, const QString &text)
{
    const int fd = open_or_throw(path, O_WRONLY | O_CREAT | O_TRUNC);
    write_and_close(fd, text.toUtf8(), path);
}

void write_text_file_atomically(const QString &path, const QString &text)
{
    const QByteArray target = QFile::encodeName(path);
    replace_by_rename(target + ".partial", target, text.toUtf8(), std::nullopt);
}

void write_file_atomically_through_links(const QString &path, const QByteArray &bytes)
{
    const LinkChainEnd end = follow_links(path);
    replace_by_rename(end.path + ".partial", end.path, bytes, end.mode);
}
