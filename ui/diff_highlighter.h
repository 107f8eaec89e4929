#pragma once

#include <QSyntaxHighlighter>

// Colours a unified diff in a report view: removed lines red, added lines green, hunk headers
// blue, the two file headers bold. Display only: the text stays as it is.
class DiffHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // Colours the document's present text at once, and its text from then on.
    explicit DiffHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &line) override;
};
