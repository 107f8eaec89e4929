#include "ui/diff_highlighter.h"
#include "ui/editor_app.h"

#include "core/files/reading_loss.h"
#include "core/text/unified_diff.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Whether the document holds exactly this text, as get_editor_text would give it (its lines
// joined by line feeds), compared line by line instead of through a copy of the whole text.
bool holds_exactly(const QTextDocument *document, QStringView text)
{
    qsizetype position = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document->firstBlock()) {
            if (position >= text.size() || text[position] != QLatin1Char('\n'))
                return false;
            ++position;
        }
        const QString line = block.text();
        if (line.size() > text.size() - position || text.sliced(position, line.size()) != line)
            return false;
        position += line.size();
    }
    return position == text.size();
}

} // namespace

QString EditorApp::get_editor_text() const
{
    // toPlainText() would turn no-break spaces into blanks; the raw text keeps every character.
    QString raw = text_->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

void EditorApp::set_editor_text(const QString &new_text)
{
    text_->setReadOnly(false);
    // One edit through a cursor, so that the replacement can be undone like any other.
    QTextCursor cursor(text_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(new_text);
    cursor.endEditBlock();
    apply_syntax_highlight();
    change_flag_ = false;
    last_replacement_exact_ = holds_exactly(text_->document(), new_text);
    if (!last_replacement_exact_)
        show_toast(QStringLiteral("編集欄で保持できない文字が含まれています。反映すると内容が変わります"),
                   QStringLiteral("warning"), 6000);
}

void EditorApp::on_text_modified()
{
    if (!change_flag_)
        return;
    struct ClearFlag
    {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clear_flag{change_flag_};
    modified_ = !holds_exactly(text_->document(), original_text_);
    update_edit_status();
    schedule_syntax_highlight();
}

void EditorApp::show_diff()
{
    const QString from_name = QStringLiteral("loaded: ") + current_path_.value_or(QStringLiteral("(none)"));
    QString diff = unified_diff(original_text_, get_editor_text(), from_name, QStringLiteral("edited text box"));
    // Bytes that reading changed change on disk with the next apply, even without an edit.
    const QString loss = describe_reading_loss(loaded_loss_);
    if (diff.isEmpty() && loss.isEmpty()) {
        diff = QStringLiteral("変更はありません。");
        show_toast(QStringLiteral("変更はありません"), QStringLiteral("info"));
    } else if (!loss.isEmpty()) {
        diff = QStringLiteral("注意: ") + loss + QStringLiteral("\n\n") + diff;
    }
    QWidget *window = _show_text_window(QStringLiteral("差分確認"), diff);
    new DiffHighlighter(window->findChild<QPlainTextEdit *>()->document());
}
