#pragma once

class QFont;
class QPlainTextEdit;
class QString;
class QWidget;

// The read-only text view of the report windows: no wrapping, a white page, the given
// fixed-width font and 3 extra pixels below every line. Its text is set afterwards.
QPlainTextEdit *make_report_view(QWidget *parent, const QString &accessible_name, const QFont &font);
