#include "ui/editor_app.h"

#include "core/files/paths.h"
#include "core/files/settings_store.h"
#include "ui/ini_highlighter.h"
#include "ui/styles.h"
#include "ui/tooltip.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

EditorApp::EditorApp(EditorSetup setup)
    : dialogs_(setup.dialogs ? std::move(setup.dialogs) : make_message_box_dialogs()),
      distribution_config_path_(setup.distribution_config_path), demo_(setup.demo)
{
    ensure_dirs();
    _reset_editor_state();
    app_settings_ = read_app_settings();
    _read_remembered_path();
    if (!setup.start_file)
        _start_up_detection_ask();
    _set_title_and_sizes();
    _setup_style();
    _build_ui();
    if (setup.start_file)
        _open_start_file(*setup.start_file);
    else
        _start_up_detection_wait();
    refresh_service_state();
    // The close request reaches on_close through closeEvent.
}

EditorApp::~EditorApp() = default;

// A file named on the command line opens as if typed into the path field and opened, once the
// window shows, so that a missing file's dialog has a window to stand on.
void EditorApp::_open_start_file(const QString &file)
{
    set_path_var(file);
    QTimer::singleShot(0, this, &EditorApp::open_from_entry);
}

void EditorApp::_reset_editor_state()
{
    current_path_.reset();
    original_text_.clear();
    modified_ = false;
    running_task_ = false;
    highlight_after_id_.setSingleShot(true);
    connect(&highlight_after_id_, &QTimer::timeout, this, &EditorApp::apply_syntax_highlight);
    path_source_.clear();
}

void EditorApp::_read_remembered_path()
{
    const QString stored = setting_value(app_settings_, LAST_CONFIG_PATH_KEY);
    remembered_path_ = stored.isEmpty() ? std::nullopt : std::optional(normalize_config_path(stored));
}

void EditorApp::_set_title_and_sizes()
{
    setWindowTitle(_title_with_mark(APP_NAME + QLatin1Char(' ') + APP_VERSION));
    resize(1120, 720);
    setMinimumSize(1100, 620);
}

QString EditorApp::_title_with_mark(const QString &title) const { return demo_ ? title + DEMO_MARK : title; }

QString EditorApp::path_var() const { return path_entry_ ? path_entry_->text() : QString(); }

void EditorApp::set_path_var(const QString &text)
{
    if (path_entry_)
        path_entry_->setText(text);
}

QPushButton *EditorApp::_make_button(QWidget *parent, const QString &text, void (EditorApp::*command)(),
                                     const QString &tip, int row, int column, int padx, Qt::Alignment sticky)
{
    auto *button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    connect(button, &QPushButton::clicked, this, command);
    // An outer gap on both sides: the cell gets the margins, the button keeps its natural size.
    auto *cell = new QWidget(parent);
    auto *cell_layout = new QHBoxLayout(cell);
    cell_layout->setContentsMargins(padx, 0, padx, 0);
    cell_layout->addWidget(button, 0, sticky);
    static_cast<QGridLayout *>(parent->layout())->addWidget(cell, row, column, sticky ? sticky : Qt::AlignCenter);
    new ToolTip(button, tip);
    return button;
}

bool EditorApp::on_close()
{
    // Closing during an apply or a restart leaves its result unseen; the job itself goes on.
    if (running_task_
        && !dialogs().ask_yes_no(this, QStringLiteral("終了確認"),
                                 QStringLiteral("設定の反映またはALSA Hostの再起動を実行中です。\n"
                                                "終了すると結果を確認できません。終了しますか？")))
        return false;
    if (modified_
        && !dialogs().ask_yes_no(this, QStringLiteral("終了確認"),
                                 QStringLiteral("未保存の変更があります。終了しますか？")))
        return false;
    return true;
}

void EditorApp::closeEvent(QCloseEvent *event)
{
    if (!on_close()) {
        event->ignore();
        return;
    }
    event->accept();
    // The report windows are owned by this window; ending the loop takes them down with it.
    QCoreApplication::quit();
}

bool EditorApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == text_ && event->type() == QEvent::KeyRelease)
        schedule_syntax_highlight(); // every key counts, also one that changes nothing
    // The text view is part of every picture of the window; the window itself, covered by its
    // frames, gets no paint event of its own. The event's type is looked at first: a view being
    // destroyed still passes events, but no paint events.
    if (event->type() == QEvent::Paint && text_ && watched == text_->viewport()) {
        text_->viewport()->removeEventFilter(this); // the first picture only
        QTimer::singleShot(0, this, &EditorApp::_after_first_paint);
    }
    return QWidget::eventFilter(watched, event);
}

void EditorApp::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!queries_released_)
        QTimer::singleShot(0, this, &EditorApp::_start_deferred_refreshes);
}

// What the first picture does not need: the 256-pixel window icon, and the busy cursor of the
// start-up detection, which matters only once there is a window to point at.
void EditorApp::_after_first_paint()
{
    _set_icon_if_available();
    if (detecting_ && !wait_cursor_)
        wait_cursor_.emplace();
}
