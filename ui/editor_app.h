#pragma once

#include "core/files/file_identity.h"
#include "core/files/reading_loss.h"
#include "core/files/settings_file_read.h"
#include "core/files/settings_store.h"
#include "core/host/detection.h"
#include "core/host/restart_follow.h"
#include "ui/busy_cursor.h"
#include "ui/dialogs.h"
#include "ui/window_fonts.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class BackupHistoryWindow;
class IniHighlighter;
class StatusLine;
class Toast;

inline const QString APP_NAME = QStringLiteral("Corvane ALSA Host Setting Editor for Linux");
inline const QString APP_VERSION = QStringLiteral("1.0");
// Follows both titles in a demo run, so that a sandbox is never taken for the real host.
inline const QString DEMO_MARK = QStringLiteral(" (デモ)");

// What the window takes from outside at construction; tests replace the defaults.
struct EditorSetup
{
    std::unique_ptr<Dialogs> dialogs; // message boxes and file dialog when empty
    QString distribution_config_path = VINDLE_CONFIG_PATH;
    bool demo = false; // a run against a sandbox: the titles say so
    std::optional<QString> start_file; // named on the command line: opened in place of detection
};

// The main window. It owns every piece of editor state; each user action is one operation,
// defined in an editor_app_<topic>.cpp file beside this header. Its state is private: the
// accessors below serve the window's own parts and the tests.
class EditorApp : public QWidget
{
    Q_OBJECT

public:
    explicit EditorApp(EditorSetup setup = {});
    ~EditorApp() override;

    // State, in the order in which the constructor sets it.
    const std::optional<QString> &current_path() const { return current_path_; }
    const QString &original_text() const { return original_text_; }
    bool modified() const { return modified_; }
    bool running_task() const { return running_task_; }
    QTimer &highlight_after_id() { return highlight_after_id_; }
    QTimer &toast_after_id();
    const QString &path_source() const { return path_source_; }
    const AppSettings &app_settings() const { return app_settings_; }
    const std::optional<QString> &remembered_path() const { return remembered_path_; }
    const WindowFonts &fonts() const { return fonts_; }
    int refreshes_under_way() const { return refreshes_under_way_; } // queries not yet in the header
    bool detecting() const { return detecting_; } // the units are being asked about on a worker

    // The path field's text and the status line's text.
    QString path_var() const;
    void set_path_var(const QString &text);
    QString status_var() const;

    // Widgets.
    QFrame *header() const { return header_; }
    QFrame *path_frame() const { return path_frame_; }
    QFrame *btn_frame() const { return btn_frame_; }
    QFrame *guide_frame() const { return guide_frame_; }
    QFrame *editor_frame() const { return editor_frame_; }
    QFrame *status_frame() const;
    QLabel *header_logo_label() const { return header_logo_label_; }
    QLabel *header_title_label() const { return header_title_label_; }
    QLabel *header_info_label() const { return header_info_label_; }
    QLabel *header_status_label() const { return header_status_label_; }
    QLineEdit *path_entry() const { return path_entry_; }
    QPushButton *apply_restart_button() const { return apply_restart_button_; }
    QPushButton *restart_button() const { return restart_button_; }
    QLabel *note_label() const { return note_label_; }
    QLabel *guide_label() const { return guide_label_; }
    QPlainTextEdit *text() const { return text_; }
    QLabel *toast_label() const;
    QLabel *status_label() const;
    QLabel *modified_label() const;
    QProgressBar *busy_bar() const;

    bool on_close();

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
    void schedule_syntax_highlight();
    void apply_syntax_highlight();

    // Settings store, opening and detection (editor_app_settings/open/detect.cpp).
    void browse_inf();
    void open_from_entry();
    void load_from_path(const QString &path, const std::optional<QString> &toast_message = std::nullopt,
                        const std::optional<QString> &path_source = std::nullopt, bool confirm_modified = true);
    void auto_detect_config(bool silent = false);
    void auto_detect_from_button() { auto_detect_config(false); }

    // Service state and status report (editor_app_service.cpp).
    void refresh_service_state();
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
    void _finish_open_backup_folder(int code, const QString &output);
    // The backup history window, and its loading of a backup into the editor (editor_app_history.cpp).
    void show_backup_history();
    void load_backup_text(const QString &backup_text);
    void apply_to_path();
    void apply_and_restart();
    void _finish_apply(const QString &label, int code, const QString &output, const QString &path, bool restart);
    void restart_host();
    void _finish_restart(int code, const QString &output);

    Dialogs &dialogs() { return *dialogs_; }
    const QString &distribution_config_path() const { return distribution_config_path_; }

signals:
    // A backup was taken, automatic or manual (older automatic ones may have gone with it).
    void backups_changed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Main window and layout (editor_app.cpp, editor_app_layout.cpp).
    QPushButton *_make_button(QWidget *parent, const QString &text, void (EditorApp::*command)(), const QString &tip,
                              int row, int column, int padx = 2, Qt::Alignment sticky = {});
    void _build_ui();
    void _build_header(QGridLayout *grid);
    void _build_path_row(QGridLayout *grid);
    void _build_button_row(QGridLayout *grid);
    void _build_guide(QGridLayout *grid);
    void _build_editor(QGridLayout *grid);
    void _build_status_line(QGridLayout *grid);
    // Start-up helpers that keep the constructor a table of contents.
    void _reset_editor_state();
    void _read_remembered_path();
    void _set_title_and_sizes();
    void _open_start_file(const QString &file);
    QString _title_with_mark(const QString &title) const;

    // Look (editor_app_look.cpp).
    void _setup_style();
    void _set_icon_if_available();
    void _after_first_paint();
    std::optional<QImage> _load_header_icon();

    void _setup_syntax_tags();

    // Unit detection on a worker (editor_app_detect.cpp).
    void _detect_host_service_then(std::function<void(const HostServiceSelection &)> next);
    void _start_up_detection_ask();
    void _start_up_detection_wait();
    void _show_detection_activity();
    void _begin_wait(bool busy_cursor = true);
    void _end_wait();
    // What the start-up detection brings back: the settings file that the units point to, and
    // that file as read on the worker (none when it could not be read there).
    struct StartUpDetection
    {
        DetectedConfig found;
        std::optional<SettingsFileRead> file;
        HostServiceSelection units; // what systemd answered, which also serves the header
    };
    void _finish_auto_detect(const DetectedConfig &found, bool silent,
                             std::optional<SettingsFileRead> read_ahead = std::nullopt);
    void _show_read_file(const QString &path, SettingsFileRead file, const std::optional<QString> &toast_message,
                         const std::optional<QString> &source);
    void _continue_apply_and_restart(const QString &target, const std::optional<QString> &unit);
    void _continue_restart(const HostServiceSelection &selection);

    // Following a restart (editor_app_follow.cpp).
    static RestartFollowResult _follow_restart_on_worker(const QPointer<EditorApp> &window, const QString &unit);
    void _show_followed_state(const UnitRunState &state);
    bool _report_failed_start(const QString &title, const QString &unit,
                              const std::optional<RestartFollowResult> &follow);
    void _remember_config_path(const QString &path);

    // Service state queries (editor_app_service.cpp).
    void _start_service_refresh(const std::optional<QString> &config_path);
    void _start_deferred_refreshes();
    void _answer_deferred_refreshes(const HostServiceSelection &selection);

    // Apply (editor_app_apply.cpp): one confirmed apply on its way.
    struct ApplyRun
    {
        QString label; // the action's name, the title of its dialogs
        QString target;
        std::optional<QString> unit; // restarted after the copy when restart is set
        bool restart = false;
        QString confirmed_text; // the editor's text when the user said yes
        QString snapshot; // the file that carries it to the privileged run
        std::optional<quint64> expected_device, expected_inode; // the target as checked
    };
    std::optional<QString> _target_path_from_entry();
    bool _confirm_manual_target(const QString &path, bool restart = false);
    QString _reading_loss_notice(const QString &target) const;
    bool _refuse_when_busy();
    bool _back_up_target(const QString &target);
    void _run_apply(ApplyRun run);
    void _apply_output_to_path(ApplyRun run);
    bool _take_applied_text(const ApplyRun &run);
    void _report_unconfirmed_apply(const ApplyRun &run, const QString &detail);
    void _show_unapplied_state();

    // The loaded file on disk (editor_app_watch.cpp).
    void _watch_loaded_file();
    void _record_loaded_identity();
    bool _changed_on_disk(const QString &path) const;
    void _on_loaded_file_changed(const QString &path);
    bool _confirm_target_identity(ApplyRun &run);

    std::unique_ptr<Dialogs> dialogs_;
    QString distribution_config_path_;
    bool demo_ = false;

    std::optional<QString> current_path_;
    QString original_text_;
    bool modified_ = false;
    bool running_task_ = false;
    QTimer highlight_after_id_;
    QString path_source_;
    AppSettings app_settings_;
    std::optional<QString> remembered_path_;
    std::optional<RestartFollowResult> restart_follow_; // how the last restart ended once followed
    QString restarted_unit_;
    std::optional<ApplyRun> current_run_; // the apply under way, while running_task_ is set
    std::optional<FileIdentity> loaded_identity_; // the loaded file as loaded or last applied
    QFileSystemWatcher *file_watcher_ = nullptr;
    ReadingLoss loaded_loss_; // what reading the loaded file changed in its bytes
    bool change_flag_ = false;
    bool detecting_ = false;
    std::optional<BusyCursor> wait_cursor_;
    bool last_replacement_exact_ = true;

    WindowFonts fonts_;
    QImage _icon_ref, _header_icon_ref;

    QFrame *header_ = nullptr;
    QFrame *path_frame_ = nullptr;
    QFrame *btn_frame_ = nullptr;
    QFrame *guide_frame_ = nullptr;
    QFrame *editor_frame_ = nullptr;
    QLabel *header_logo_label_ = nullptr;
    QLabel *header_title_label_ = nullptr;
    QLabel *header_info_label_ = nullptr;
    QLabel *header_status_label_ = nullptr;
    QLineEdit *path_entry_ = nullptr;
    QPushButton *apply_restart_button_ = nullptr;
    QPushButton *restart_button_ = nullptr;
    QLabel *note_label_ = nullptr;
    QLabel *guide_label_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    IniHighlighter *highlighter_ = nullptr;
    Toast *toast_ = nullptr;
    StatusLine *status_line_ = nullptr;
    QPointer<BackupHistoryWindow> history_window_; // the open one, which the button brings forward

    // State queries asked for before the window was first painted start once it has been,
    // so that their programs do not compete with the window's start.
    int refreshes_under_way_ = 0;
    bool queries_released_ = false;
    bool start_up_answer_pending_ = false; // header refreshes wait for it and take its units
    std::vector<std::optional<QString>> deferred_refreshes_;
};
