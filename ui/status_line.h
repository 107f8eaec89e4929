#pragma once

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
struct WindowFonts;

// The line under the editor: what the window is doing or the file's state, the change label,
// and a busy bar while an apply or a restart runs. It remembers the clean state, what it
// shows whenever the text equals the file.
class StatusLine : public QFrame
{
    Q_OBJECT

public:
    StatusLine(QWidget *parent, const WindowFonts &fonts);

    void set_clean_state(const QString &status_text, const std::optional<QString> &label_text,
                         const QString &label_style);
    // Shows the modified state or the clean state.
    void show_edit_state(bool modified);
    void set_busy(bool busy, bool modified);
    // What the window is doing for a moment, until the next state is shown.
    void show_activity(const QString &text);

    QString status_text() const;
    QLabel *status_label() const { return status_label_; }
    QLabel *modified_label() const { return modified_label_; }
    QProgressBar *busy_bar() const { return busy_bar_; }
    const QString &clean_status_text() const { return clean_status_text_; }

private:
    const WindowFonts &fonts_;
    QLabel *status_label_;
    QLabel *modified_label_;
    QProgressBar *busy_bar_;
    QString clean_status_text_ = QStringLiteral("設定ファイル未読込");
    QString clean_label_text_ = QStringLiteral("未読込");
    QString clean_label_style_ = QStringLiteral("StatusQuiet.TLabel");
};
