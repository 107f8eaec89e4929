/*
 * Sets up the INI syntax highlighter's formats and runs it either at once or after a short pause
 * following edits.
 */
#include "ui/editor_app.h"

#include "ui/ini_highlighter.h"

#include <QPlainTextEdit>

namespace {

QTextCharFormat tag_format(const char *colour, const QFont *bold_font)
{
    QTextCharFormat format;
    format.setForeground(QColor(QString::fromLatin1(colour)));
    if (bold_font)
        format.setFontWeight(bold_font->weight());
    return format;
}

} // namespace

void EditorApp::_setup_syntax_tags()
{
    const QFont *bold = &fonts_.text_bold_font;
    // Positions follow the tag names in the trailing comments; moving an entry gives its colour to
    // another tag.
    const std::array<QTextCharFormat, INI_TAG_COUNT> formats = {
        tag_format("#7f8c8d", nullptr), // ini_comment
        tag_format("#2980b9", bold), // ini_section
        tag_format("#8e44ad", bold), // ini_key
        tag_format("#bdc3c7", nullptr), // ini_equal
        tag_format("#2c3e50", nullptr), // ini_value
        tag_format("#27ae60", bold), // ini_enable
        tag_format("#d35400", bold), // ini_disable
        tag_format("#bdc3c7", nullptr), // ini_empty
    };
    highlighter_ = new IniHighlighter(text_, formats);
}

// Each call restarts the 120 ms wait, so a burst of edits ends in one highlighting pass.
void EditorApp::schedule_syntax_highlight() { highlight_after_id_.start(120); }

void EditorApp::apply_syntax_highlight()
{
    // Stops any pending timed pass, since this one covers it.
    highlight_after_id_.stop();
    if (!text_ || !highlighter_)
        return;
    highlighter_->rehighlight_changed_lines();
}
