/*
 * Adds extra pixels below every line of a plain-text view by swapping in a layout that reports
 * each visible block taller than the base layout does.
 */
#include "ui/text_view.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

class SpacedPlainTextLayout : public QPlainTextDocumentLayout
{
public:
    SpacedPlainTextLayout(QTextDocument *document, int extra_pixels)
        : QPlainTextDocumentLayout(document), extra_pixels_(extra_pixels)
    {}

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        // Hidden blocks keep their base height, so the extra pixels never make a hidden block take
        // up space.
        if (block.isVisible())
            rect.adjust(0, 0, 0, extra_pixels_);
        return rect;
    }

private:
    int extra_pixels_;
};

} // namespace

void set_line_spacing(QPlainTextEdit *view, int extra_pixels)
{
    auto *document = new QTextDocument(view);
    document->setDocumentLayout(new SpacedPlainTextLayout(document, extra_pixels));
    // A fresh document starts with the application default font, so the view's own font is copied
    // over to keep the text unchanged.
    document->setDefaultFont(view->font());
    view->setDocument(document);
}
