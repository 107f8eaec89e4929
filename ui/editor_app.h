#pragma once

#include "core/files/settings_store.h"
#include "core/host/detection.h"
#include "ui/dialogs.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class IniHighlighter;

inline const QString APP_NAME = QStringLiteral("Corvane ALSA Host Setting Editor for Linux");
inline const QString APP_VERSION = QStringLiteral("1.0");

// What the window takes from outside at construction; tests replace the defaults.
struct EditorSetup
{
    std::unique_ptr<Dialogs> dialogs; // message boxes and file dialog when empty
    QString distribution_config_path = VINDLE_CONFIG_PATH;
};

// The main window. It owns every piece of editor state; each user action is one operation,
// defined in an editor_app_<topic>.cpp file beside this header.
class EditorApp : public QWidget
{
    Q_OBJECT

public:
    explicit EditorApp(EditorSetup setup = {});
    ~EditorApp() override;

    // State, in the order in which the constructor sets it.
    std::optional<QString> current_path;
    QString original_text;
    bool modified = false;
    bool running_task = false;
    QTimer highlight_after_id;
    QTimer toast_after_id;
    QString path_source;
    AppSettings app_settings;
    std::optional<QString> remembered_path;
    QString clean_status_text;
    QString clean_label_text;
    QString clean_label_style;

    // The path field's text and the status line's text.
    QString path_var() const;
    void set_path_var(const QString &text);
    QString status_var() const;

    // Fonts and images (editor_app_look.cpp).
    QFont default_font, text_font, text_bold_font, header_font, header_info_font, path_font, status_font;
    QImage _icon_ref, _header_icon_ref;

    // Widgets (editor_app.cpp).
    QFrame *header = nullptr;
    QFrame *path_frame = nullptr;
    QFrame *btn_frame = nullptr;
    QFrame *guide_frame = nullptr;
    QFrame *editor_frame = nullptr;
    QFrame *status_frame = nullptr;
    QLabel *header_logo_label = nullptr;
    QLabel *header_title_label = nullptr;
    QLabel *header_info_label = nullptr;
    QLabel *header_status_label = nullptr;
    QLineEdit *path_entry = nullptr;
    QPushButton *apply_restart_button = nullptr;
    QPushButton *restart_button = nullptr;
    QLabel *note_label = nullptr;
    QLabel *guide_label = nullptr;
    QPlainTextEdit *text = nullptr;
    QLabel *toast_label = nullptr;
    QLabel *status_label = nullptr;
    QLabel *modified_label = nullptr;
    QProgressBar *busy_bar = nullptr;
    IniHighlighter *highlighter = nullptr;

    // Main window (editor_app.cpp).
    QPushButton *_make_button(QWidget *parent, const QString &text, void (EditorApp::*command)(), const QString &tip,
                              int row, int column, int padx = 2, Qt::Alignment sticky = {});
    void _build_ui();
    bool on_close();

    // Look (editor_app_look.cpp).
    void _setup_style();
    void _set_icon_if_available();
    std::optional<QImage> _load_header_icon();

    // Status line, busy state and toasts (editor_app_status.cpp).
    void set_clean_state(const QString &status_text, const std::optional<QString> &label_text = std::nullopt,
                         const QString &label_style = QStringLiteral("StatusQuiet.TLabel"));
    void update_edit_status();
    void set_busy(bool busy);
    static std::pair<QString, QString> _toast_colors(const QString &kind);
    void show_toast(const QString &message, const QString &kind = QStringLiteral("success"), int duration = 2500);
    void hide_toast();

    // Buffer, change tracking and report windows (editor_app_buffer.cpp, editor_app_reports.cpp).
    void on_text_modified();
    QString get_editor_text() const;
    void set_editor_text(const QString &text);
    QWidget *_show_text_window(const QString &title, const QString &text);
    void show_diff();

    // Highlighting (editor_app_highlight.cpp).
    void _setup_syntax_tags();
    void schedule_syntax_highlight();
    void apply_syntax_highlight();

    // Settings store, opening and detection (editor_app_settings/open/detect.cpp).
    void _remember_config_path(const QString &path);
    void browse_inf();
    void open_from_entry();
    void load_from_path(const QString &path, const std::optional<QString> &toast_message = std::nullopt,
                        const std::optional<QString> &path_source = std::nullopt, bool confirm_modified = true);
    void auto_detect_config(bool silent = false);
    void auto_detect_from_button() { auto_detect_config(false); }

    // Service state and status report (editor_app_service.cpp).
    void refresh_service_state();
    int refreshes_under_way = 0; // queries whose result has not reached the header yet
    void _finish_service_refresh(const std::optional<QString> &service_name, const QString &label);
    void show_status();
    void _finish_show_status(const QString &body);

    // Temporary save, backups, apply and restart (editor_app_backup/apply/restart.cpp).
    bool save_to_output(bool show_notice = true);
    void save_from_button() { save_to_output(true); }
    void cleanup_auto_backups(const QString &just_taken);
    void make_user_backup(const QString &source);
    void create_manual_backup();
    void open_backup_folder();
    std::optional<QString> _target_path_from_entry();
    bool _confirm_manual_target(const QString &path, bool restart = false);
    void apply_to_path();
    void apply_and_restart();
    void _apply_output_to_path(const QString &path, bool restart);
    void _finish_apply(const QString &label, int code, const QString &output, const QString &path, bool restart);
    void restart_host();
    void _finish_restart(int code, const QString &output);

    Dialogs &dialogs() { return *dialogs_; }
    const QString &distribution_config_path() const { return distribution_config_path_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build_header(QGridLayout *grid);
    void _build_path_row(QGridLayout *grid);
    void _build_button_row(QGridLayout *grid);
    void _build_guide(QGridLayout *grid);
    void _build_editor(QGridLayout *grid);
    void _build_status_line(QGridLayout *grid);
    void _place_toast();
    // Start-up helpers that keep the constructor a table of contents.
    void _reset_editor_state();
    void _read_remembered_path();
    void _set_clean_start_state();
    void _set_title_and_sizes();

    std::unique_ptr<Dialogs> dialogs_;
    QString distribution_config_path_;
    bool change_flag_ = false;
    bool last_replacement_exact_ = true;
    // State queries asked for before the window was first painted start once it has been,
    // so that their programs do not compete with the window's start.
    bool queries_released_ = false;
    std::vector<std::optional<QString>> deferred_refreshes_;
    void _start_service_refresh(const std::optional<QString> &config_path);
    void _start_deferred_refreshes();
};
