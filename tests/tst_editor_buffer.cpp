/*
 * Drives the main editor window through WindowTestCase and checks its exact text round trip,
 * change tracking, diff report windows and colouring. Most slots begin with load, which writes
 * bytes to a file in the test environment and opens it through load_from_path, so each check
 * starts from a real file load. Results are read from the window's status and toast labels, from
 * the format ranges laid on each text block, or from pixels grabbed off a viewport; the pixel
 * checks need the window exposed first. Anything the window may do after the current event, such
 * as status updates or timed recolouring, is awaited with the QTRY macros.
 */
#include "core/files/paths.h"
#include "core/files/text_io.h"
#include "core/text/highlight_rules.h"
#include "support/window_test_case.h"
#include "ui/styles.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

// The editor buffer: exact text in and out, change tracking, the diff window and colouring.
class EditorBufferTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void keeps_every_character_of_a_loaded_file();
    void warns_when_the_editor_cannot_hold_a_character();
    void tracks_edits_against_the_loaded_text();
    void undo_right_after_a_load_is_a_change();
    void temporary_save_keeps_the_loaded_text_as_reference();
    void diff_window_shows_the_unified_diff();
    void diff_without_changes_says_so();
    void diff_window_colours_its_lines();
    void report_windows_are_independent();
    void colours_what_the_editor_shows();
    void colours_again_after_typing();
    void colours_a_long_file_as_it_is_scrolled_to();
    void lines_have_three_extra_pixels_below_them();

private:
    // The distance between the tops of the first and the second line as the view paints them.
    static int line_pitch(QPlainTextEdit *view)
    {
        QTextCursor cursor(view->document());
        // cursorRect at the start of each block gives that line's top in viewport coordinates, so
        // the difference includes any spacing added below the first line: with 3 extra pixels it
        // equals lineSpacing() + 3.
        const int first = view->cursorRect(cursor).top();
        cursor.movePosition(QTextCursor::NextBlock);
        return view->cursorRect(cursor).top() - first;
    }
    // Puts the bytes in a file under the test environment and loads it as a user would; the
    // returned path is the one a diff header names as the loaded file.
    QString load(const QByteArray &bytes)
    {
        const QString path = env->write_file(QStringLiteral("host/syncalsa_setting.inf"), bytes);
        window().load_from_path(path);
        return path;
    }
};

void EditorBufferTest::keeps_every_character_of_a_loaded_file()
{
    QFile fixture_file(QStringLiteral(CORVANE_FIXTURES "/fidelity.inf"));
    QVERIFY(fixture_file.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture_file.readAll();
    load(bytes);
    const QString expected = decode_utf8_lossy(bytes); // byte-order mark included
    // Both the editor text and the kept reference text must equal the lossy decoding byte for
    // byte, so nothing may be trimmed or normalised on the way in.
    QCOMPARE(window().get_editor_text(), expected);
    QCOMPARE(window().original_text(), expected);
    QVERIFY(!window().modified());
    // The toast may be showing for another reason; only the cannot-hold warning text would mean a
    // character was lost.
    QVERIFY(window().toast_label()->isHidden()
            || !window().toast_label()->text().contains(QStringLiteral("保持できない")));
    // What is written back is what was read.
    window().save_to_output(false);
    // save_to_output(false) writes OUTPUT_FILE(); comparing raw bytes checks that the byte-order
    // mark, the encoding and the line ends all survive the round trip.
    QCOMPARE(read_bytes(OUTPUT_FILE()), bytes);
}

void EditorBufferTest::warns_when_the_editor_cannot_hold_a_character()
{
    // The first line carries a character that the editor's text blocks cannot keep as it was read,
    // which is what must raise the warning.
    load(QByteArray("a=1\xe2\x80\xa9"
                    "b=2\n"));
    QVERIFY(!window().toast_label()->isHidden());
    QVERIFY(window().toast_label()->text().contains(QStringLiteral("保持できない")));
    QCOMPARE(window().current_path().has_value(), true); // the load itself succeeds
}

void EditorBufferTest::tracks_edits_against_the_loaded_text()
{
    load("[General]\nMode=on\n");
    // This status text is the one set after a successful load, and tracked edits are compared
    // against it below.
    QCOMPARE(window().status_var(), QStringLiteral("設定ファイル読込済み"));
    QTextCursor cursor(window().text()->document());
    cursor.movePosition(QTextCursor::End);
    window().text()->setTextCursor(cursor);
    // The cursor sits at the very end, so the key appends one character and the text no longer
    // matches the loaded text.
    QTest::keyClick(window().text(), Qt::Key_X);
    // QTRY_COMPARE keeps polling, so the status may change a little after the key event has been
    // handled.
    QTRY_COMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    QCOMPARE(window().modified_label()->text(), QStringLiteral("変更あり"));
    QCOMPARE(named_style_of(window().modified_label()), QStringLiteral("StatusModified.TLabel"));
    // Backspace restores the exact loaded text; the modified state follows a comparison with that
    // text, so an edit undone by hand clears it as well.
    QTest::keyClick(window().text(), Qt::Key_Backspace);
    QTRY_COMPARE(window().status_var(), QStringLiteral("設定ファイル読込済み"));
    QCOMPARE(window().modified_label()->text(), QStringLiteral("読込済み"));
    QVERIFY(!window().modified());
}

void EditorBufferTest::undo_right_after_a_load_is_a_change()
{
    load("first\n");
    // The second load replaces the text as an undoable step, and from then on the text of this
    // newest load is the reference.
    load("second\n");
    QCOMPARE(window().get_editor_text(), QStringLiteral("second\n"));
    // Undo takes the buffer back towards the earlier contents, which differ from the reference, so
    // this must count as a change.
    window().text()->undo();
    QTRY_VERIFY(window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("未反映の変更あり"));
    // Only "not equal to the loaded text" is pinned; what undo exactly restores is left open.
    QVERIFY(window().get_editor_text() != QStringLiteral("second\n"));
}

void EditorBufferTest::temporary_save_keeps_the_loaded_text_as_reference()
{
    load("a=1\n");
    window().text()->moveCursor(QTextCursor::End);
    // End lies after the final break, so the typed letter starts a new second line: the text
    // becomes "a=1\n" plus that letter.
    QTest::keyClick(window().text(), Qt::Key_Z);
    QTRY_VERIFY(window().modified());
    // The temporary save clears the modified state and sets its own status, but it leaves the
    // reference text untouched.
    QVERIFY(window().save_to_output(false));
    QVERIFY(!window().modified());
    QCOMPARE(window().status_var(), QStringLiteral("一時保存済み"));
    QTest::keyClick(window().text(), Qt::Key_Y);
    // Typing a letter and deleting it again returns to exactly the saved text; because the
    // reference is still the loaded "a=1\n", the buffer still reads as modified.
    QTest::keyClick(window().text(), Qt::Key_Backspace);
    QTRY_VERIFY(window().modified()); // still differs from the loaded text
}

void EditorBufferTest::diff_window_shows_the_unified_diff()
{
    const QString path = load("alpha\nbeta");
    // Neither text ends with a break, which shapes the last two diff lines in the comparison
    // below.
    window().set_editor_text(QStringLiteral("alpha\ngamma"));
    window().show_diff();
    // The report is taken as the last QPlainTextEdit among the main window's children.
    auto *report = window().findChildren<QPlainTextEdit *>(QString()).last();
    QCOMPARE(report->window()->windowTitle(), QStringLiteral("差分確認"));
    QCOMPARE(report->window()->size(), QSize(900, 560));
    QVERIFY(report->isReadOnly());
    // Raw text separates blocks with U+2029, so replacing that character gives back plain lines.
    // Because neither side ends with a break, "-beta" and "+gamma" have no break of their own and
    // run together, while "@@ -1,2 +1,2 @@" covers both lines of each side.
    QCOMPARE(report->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
             QStringLiteral("--- loaded: %1\n+++ edited text box\n@@ -1,2 +1,2 @@\n alpha\n-beta+gamma").arg(path));
}

void EditorBufferTest::diff_without_changes_says_so()
{
    load("same\n");
    window().show_diff();
    auto *report = window().findChildren<QPlainTextEdit *>().last();
    // With no change, the report holds a single sentence instead of diff headers, and the toast
    // repeats it on its own background colour.
    QCOMPARE(report->toPlainText(), QStringLiteral("変更はありません。"));
    QCOMPARE(window().toast_label()->text(), QStringLiteral("変更はありません"));
    QCOMPARE(painted_background(window().toast_label()), QColor(QStringLiteral("#e0f2fe")));
}

namespace {

// Every colour painted along the middle of a line of a view, as the screen shows it.
QSet<QRgb> colours_painted_on_line(QPlainTextEdit *view, int line)
{
    const QTextCursor at_line(view->document()->findBlockByNumber(line));
    // grab() renders the viewport as it is painted, so the colours come from drawn pixels,
    // including block backgrounds, and not from the format data.
    const QImage picture = view->viewport()->grab().toImage();
    // The centre of the cursor rectangle at the line's start gives a pixel row inside that line;
    // between glyphs that row shows the line's background.
    const int y = view->cursorRect(at_line).center().y();
    QSet<QRgb> colours;
    for (int x = 0; x < picture.width(); ++x)
        colours.insert(picture.pixelColor(x, y).rgb());
    return colours;
}

bool is_bold_line(const QPlainTextEdit *view, int line)
{
    const QList<QTextLayout::FormatRange> ranges = view->document()->findBlockByNumber(line).layout()->formats();
    // Only the first format range is read, so a line counts as bold when its first range is bold;
    // a block with no ranges is never bold.
    return !ranges.isEmpty() && ranges.first().format.fontWeight() == QFont::Bold;
}

} // namespace

// Removed lines on red, added on green, hunk headers on blue, file headers bold; a notice
// and context lines as they were. The text itself stays as unified_diff wrote it.
void EditorBufferTest::diff_window_colours_its_lines()
{
    const QString path = load("alpha\r\nbeta\r\n"); // CR LF: a notice stands above the diff
    window().set_editor_text(QStringLiteral("alpha\ngamma\n"));
    window().show_diff();
    auto *report = window().findChildren<QPlainTextEdit *>().last();
    QVERIFY(QTest::qWaitForWindowExposed(report->window()));
    // Splitting yields index 0 for the notice, 1 a blank line, 2 and 3 the file headers, 4 the
    // hunk header, 5 context, 6 removed, 7 added and 8 the empty string after the final break.
    const QStringList lines = report->toPlainText().split(QLatin1Char('\n'));
    QVERIFY(lines[0].startsWith(QStringLiteral("注意: ")));
    QCOMPARE(lines.mid(1),
             QStringList({QString(), QStringLiteral("--- loaded: ") + path, QStringLiteral("+++ edited text box"),
                          QStringLiteral("@@ -1,2 +1,2 @@"), QStringLiteral(" alpha"), QStringLiteral("-beta"),
                          QStringLiteral("+gamma"), QString()}));
    // The report uses the same font as the editor text, so columns of the diff line up with the
    // editor.
    QCOMPARE(report->font(), window().fonts().text_font);

    const QRgb removed = QColor(QStringLiteral("#fde2e1")).rgb();
    const QRgb added = QColor(QStringLiteral("#dcf5e3")).rgb();
    const QRgb hunk = QColor(QStringLiteral("#e3eefb")).rgb();
    // The indices come from the list above: 4 is the hunk header, 6 "-beta" and 7 "+gamma".
    const QList<std::pair<int, QRgb>> coloured = {{4, hunk}, {6, removed}, {7, added}};
    for (const auto &[line, colour] : coloured)
        QVERIFY2(colours_painted_on_line(report, line).contains(colour), qPrintable(lines[line]));
    // The notice, the file headers and the context line must carry none of the three background
    // colours.
    for (int line : {0, 2, 3, 5})
        for (QRgb colour : {removed, added, hunk})
            QVERIFY2(!colours_painted_on_line(report, line).contains(colour), qPrintable(lines[line]));
    QVERIFY(is_bold_line(report, 2));
    QVERIFY(is_bold_line(report, 3));
    QVERIFY(!is_bold_line(report, 0));
    QVERIFY(!is_bold_line(report, 6));
}

void EditorBufferTest::report_windows_are_independent()
{
    // Each call builds its own window, and the two are compared as separate widgets with separate
    // texts.
    QWidget *first = window()._show_text_window(QStringLiteral("one"), QStringLiteral("first text"));
    QWidget *second = window()._show_text_window(QStringLiteral("two"), QStringLiteral("second text"));
    QVERIFY(first != second);
    QCOMPARE(first->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("first text"));
    QCOMPARE(second->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("second text"));
    // WA_DeleteOnClose frees a report when it is closed, and parenting it to the main window keeps
    // it tied to that window's lifetime.
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(first->parentWidget(), &window());
}

namespace {

// The foreground and weight that the editor shows at a column of a line.
std::pair<QColor, bool> shown_at(const QPlainTextEdit *editor, int line, int column)
{
    // Only the layout's format ranges are searched, since that is where the editor's colouring is
    // stored. The first range that covers the column wins, and a column that no range covers gives
    // an invalid QColor and false.
    const QTextBlock block = editor->document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length)
            return {range.format.foreground().color(), range.format.fontWeight() == QFont::Bold};
    return {QColor(), false};
}

} // namespace

void EditorBufferTest::colours_what_the_editor_shows()
{
    // The lines are 0 "; note", 1 "[Global]", 2 " Mode = ON ", 3 "Log=nolog" and 4 "key=".
    load("; note\n[Global]\n Mode = ON \nLog=nolog\nkey=\n");
    const QPlainTextEdit *editor = window().text();
    QCOMPARE(shown_at(editor, 0, 0), std::make_pair(QColor(QStringLiteral("#7f8c8d")), false));
    QCOMPARE(shown_at(editor, 1, 3), std::make_pair(QColor(QStringLiteral("#2980b9")), true));
    QCOMPARE(shown_at(editor, 2, 1), std::make_pair(QColor(QStringLiteral("#8e44ad")), true));
    QCOMPARE(shown_at(editor, 2, 6), std::make_pair(QColor(QStringLiteral("#bdc3c7")), false));
    QCOMPARE(shown_at(editor, 2, 7), std::make_pair(QColor(QStringLiteral("#2c3e50")), false));
    QCOMPARE(shown_at(editor, 2, 8), std::make_pair(QColor(QStringLiteral("#27ae60")), true));
    // Column 4 of "Log=nolog" is the first letter of the disable word.
    QCOMPARE(shown_at(editor, 3, 4), std::make_pair(QColor(QStringLiteral("#d35400")), true));
    QCOMPARE(shown_at(editor, 4, 3), std::make_pair(QColor(QStringLiteral("#bdc3c7")), false));
    // Colouring is display only: it adds nothing to the undo history.
    const int undo_steps = window().text()->document()->availableUndoSteps();
    // Asking for a full pass directly must leave the undo count exactly as it was.
    window().apply_syntax_highlight();
    QCOMPARE(window().text()->document()->availableUndoSteps(), undo_steps);
}

void EditorBufferTest::colours_again_after_typing()
{
    load("plain\n");
    // Loading alone leaves the delayed-colouring timer idle.
    QVERIFY(!window().highlight_after_id().isActive());
    window().text()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(window().text(), QStringLiteral("; "));
    QVERIFY(window().highlight_after_id().isActive());
    // Edits restart a single-shot wait of 120 ms, so a burst of typing leads to one colouring
    // pass.
    QCOMPARE(window().highlight_after_id().interval(), 120);
    QTRY_VERIFY(!window().highlight_after_id().isActive());
    QCOMPARE(shown_at(window().text(), 0, 4).first, QColor(QStringLiteral("#7f8c8d")));
    QTest::keyClick(window().text(), Qt::Key_Right); // a key that changes nothing still asks for a pass
    QVERIFY(window().highlight_after_id().isActive());
}

void EditorBufferTest::colours_a_long_file_as_it_is_scrolled_to()
{
    constexpr int line_count = 3000;
    QByteArray text;
    for (int line = 0; line < line_count; ++line)
        text += "Log=nolog\n";
    // The window is shown and exposed before loading, so the editor has a real viewport height
    // that decides which lines are visible.
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    load(text);
    QPlainTextEdit *editor = window().text();
    const QTextBlock last = editor->document()->findBlockByNumber(line_count - 1);
    // A line far below the screen costs nothing until it can be seen...
    QVERIFY(last.layout()->formats().isEmpty());
    // ...and shows its colours when scrolled to.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
    // Grabbing forces a paint of the newly visible lines, which is when they receive their
    // colours.
    editor->viewport()->grab();
    // Each line reads "Log=nolog": column 0 is the key, 3 the equal sign and 4 the disable word,
    // using the same colours as in colours_what_the_editor_shows.
    QCOMPARE(shown_at(editor, line_count - 1, 0), std::make_pair(QColor(QStringLiteral("#8e44ad")), true));
    QCOMPARE(shown_at(editor, line_count - 1, 3), std::make_pair(QColor(QStringLiteral("#bdc3c7")), false));
    QCOMPARE(shown_at(editor, line_count - 1, 4), std::make_pair(QColor(QStringLiteral("#d35400")), true));
}

void EditorBufferTest::lines_have_three_extra_pixels_below_them()
{
    window().show();
    load("[General]\nMode=on\nLog=nolog\n");
    QPlainTextEdit *editor = window().text();
    // The pitch must exceed the font's own line spacing by exactly 3 pixels.
    const int expected = editor->fontMetrics().lineSpacing() + 3;
    QCOMPARE(line_pitch(editor), expected);

    // Lines typed later keep the spacing.
    editor->moveCursor(QTextCursor::Start);
    // A line inserted above the loaded ones must get the same spacing, so the extra gap covers new
    // blocks as well as loaded ones.
    editor->insertPlainText(QStringLiteral("; new\n"));
    QCOMPARE(line_pitch(editor), expected);

    QWidget *report_window = window()._show_text_window(QStringLiteral("差分確認"), QStringLiteral("-a\n+b\n"));
    auto *report = report_window->findChild<QPlainTextEdit *>();
    QVERIFY(report);
    // Report windows use the same 3-pixel gap as the editor.
    QCOMPARE(line_pitch(report), report->fontMetrics().lineSpacing() + 3);
}

QTEST_MAIN(EditorBufferTest)
#include "tst_editor_buffer.moc"
