#pragma once

class QPlainTextEdit;

// Gives a plain-text view a fresh document whose layout adds extra pixels below every line.
// The plain-text layout ignores block margins and line heights, so the extra space comes from
// the height that the layout reports for each block; the view paints, scrolls and hit-tests
// by that height. Call it before the view gets its text; it never enters the undo history.
void set_line_spacing(QPlainTextEdit *view, int extra_pixels);
