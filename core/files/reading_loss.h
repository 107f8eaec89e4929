#pragma once

#include <QByteArray>
#include <QString>

// What the reading rule changes when it turns a file's bytes into the editor's text, so that
// writing that text back would not give the same bytes.
struct ReadingLoss
{
    int undecodable_sequences = 0; // each became one U+FFFD
    bool crlf_line_ends = false; // CR LF became LF
    bool lone_cr_line_ends = false; // a lone CR became LF

    bool any() const { return undecodable_sequences > 0 || crlf_line_ends || lone_cr_line_ends; }
    bool operator==(const ReadingLoss &) const = default;
};

ReadingLoss reading_loss(const QByteArray &bytes);
// The same from the text that decode_utf8_lossy already made of the bytes, without decoding again.
ReadingLoss reading_loss(const QByteArray &bytes, const QString &decoded);

// One sentence for the user: what changed and that applying writes it so. Empty without loss.
QString describe_reading_loss(const ReadingLoss &loss);
