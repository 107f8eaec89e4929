/*
 * Measures what decode_utf8_lossy and to_line_feeds change in a file's bytes and words it as one
 * sentence for the user.
 */
#include "core/files/reading_loss.h"

#include "core/files/text_io.h"

#include <QStringList>

namespace {

// U+FFFD as UTF-8: a replacement character that the file itself holds is no loss.
const QByteArray REPLACEMENT_BYTES = QByteArrayLiteral("\xEF\xBF\xBD");

} // namespace

ReadingLoss reading_loss(const QByteArray &bytes) { return reading_loss(bytes, decode_utf8_lossy(bytes)); }

ReadingLoss reading_loss(const QByteArray &bytes, const QString &decoded)
{
    ReadingLoss loss;
    // Marks already in the file are subtracted: bytes holding one EF BF BD and two stray FF bytes
    // decode to three U+FFFD, so the count is 3 - 1 = 2.
    loss.undecodable_sequences = int(decoded.count(QChar::ReplacementCharacter) - bytes.count(REPLACEMENT_BYTES));
    // Each CR is classed by the byte after it; a CR at the very end counts as lone.
    for (qsizetype i = bytes.indexOf('\r'); i >= 0; i = bytes.indexOf('\r', i + 1)) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            loss.crlf_line_ends = true;
        else
            loss.lone_cr_line_ends = true;
    }
    return loss;
}

QString describe_reading_loss(const ReadingLoss &loss)
{
    if (!loss.any())
        return QString();
    QStringList parts;
    if (loss.undecodable_sequences > 0)
        parts << QStringLiteral("UTF-8として読めないバイト列 %1 箇所（U+FFFDに置換）").arg(loss.undecodable_sequences);
    if (loss.crlf_line_ends)
        parts << QStringLiteral("改行コード CR LF（LFに変換）");
    if (loss.lone_cr_line_ends)
        parts << QStringLiteral("改行コード CR（LFに変換）");
    return QStringLiteral("読み込み時に変換した内容があります: %1。反映するとファイルのこれらのバイトが変わります。")
        .arg(parts.join(QStringLiteral("、")));
}
