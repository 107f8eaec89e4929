/*
 * Runs the backup history window: the list comes from list_backups, and choosing a row reads that
 * backup once and shows its diff against the editor's current text. The button puts the text that
 * was read into the editor. Each editor edit restarts a single-shot 150 ms timer that redraws the
 * diff. backups_changed rebuilds the list and keeps the row that was selected. _select writes
 * selected_path_, selected_text_ and selected_notice_; _show_diff and _load_into_editor only read
 * them.
 */
#include "ui/backup_history_window.h"

#include "core/apply/backup_list.h"
#include "core/files/os_error.h"
#include "core/files/reading_loss.h"
#include "core/files/text_io.h"
#include "core/text/unified_diff.h"
#include "ui/diff_highlighter.h"
#include "ui/editor_app.h"
#include "ui/report_view.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shown in place of an empty diff.
const QString NO_CHANGES = QStringLiteral("変更はありません。");
// Backup rows keep their file path in column 0 under this role; message lines have none, which is
// how _select tells them apart.
constexpr int PATH_ROLE = Qt::UserRole;

QTreeWidgetItem *item_for(const BackupRecord &backup)
{
    // Columns: time taken, automatic or manual, size in bytes.
    auto *item =
        new QTreeWidgetItem({backup.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             backup.kind == BackupKind::automatic ? QStringLiteral("自動") : QStringLiteral("手動"),
                             QString::number(backup.size)});
    item->setData(0, PATH_ROLE, backup.path);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(0, backup.path);
    return item;
}

// A line across the list in place of the backups, readable but not selectable.
void add_message_line(QTreeWidget *list, const QString &text)
{
    auto *item = new QTreeWidgetItem({text});
    // Enabled but not selectable, so it can never become a selected backup.
    item->setFlags(Qt::ItemIsEnabled);
    list->addTopLevelItem(item);
    item->setFirstColumnSpanned(true);
}

} // namespace

BackupHistoryWindow::BackupHistoryWindow(EditorApp &editor) : QWidget(&editor, Qt::Window), editor_(editor)
{
    // Qt::Window makes it a separate top-level window owned by the editor; closing it deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("バックアップ履歴"));
    setAccessibleName(windowTitle());
    resize(900, 640);
    _build();
    diff_after_edit_.setSingleShot(true);
    diff_after_edit_.setInterval(150);
    connect(&diff_after_edit_, &QTimer::timeout, this, &BackupHistoryWindow::_show_diff);
    // Each real text change restarts the timer, so the diff is redrawn once 150 ms pass with no
    // further change.
    connect(editor_.text()->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed != 0 || added != 0) // not a colouring pass
            diff_after_edit_.start();
    });
    // New backups rebuild the list.
    connect(&editor_, &EditorApp::backups_changed, this, &BackupHistoryWindow::_refill_list);
    // Filling comes after _build and the connections, because setting the current row runs
    // _select, which needs the diff view and the button.
    _fill_list();
    list_->setFocus();
}

void BackupHistoryWindow::_build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QStringLiteral("バックアップの一覧"));
    list_->setHeaderLabels({QStringLiteral("作成日時"), QStringLiteral("種類"), QStringLiteral("サイズ（バイト）")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Also fired by setCurrentItem in _fill_list, so the diff of the chosen row shows as soon as
    // the list fills.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { _select(current); });
    layout->addWidget(list_, 1);

    load_button_ = new QPushButton(QStringLiteral("編集欄に読み込む"), this);
    load_button_->setAccessibleName(load_button_->text());
    load_button_->setAccessibleDescription(
        QStringLiteral("選択したバックアップの内容を編集欄に入れます。元に戻す操作で取り消せます"));
    load_button_->setAutoDefault(true); // Enter activates it as Space does
    // Stays disabled until a selected backup has been read.
    load_button_->setEnabled(false);
    connect(load_button_, &QPushButton::clicked, this, &BackupHistoryWindow::_load_into_editor);
    layout->addWidget(load_button_, 0, Qt::AlignLeft);

    diff_view_ = make_report_view(this, QStringLiteral("バックアップと編集内容の差分"), editor_.fonts().text_font);
    // The highlighter is parented to the diff view's document and lives as long as it.
    new DiffHighlighter(diff_view_->document());
    layout->addWidget(diff_view_, 2);

    setTabOrder(list_, load_button_);
    setTabOrder(load_button_, diff_view_);
}

void BackupHistoryWindow::_fill_list(const std::optional<QString> &keep_path)
{
    std::vector<BackupRecord> backups;
    // If listing fails, a message line and the error text are shown, and no row can be selected.
    try {
        backups = list_backups();
    } catch (const std::exception &failure) {
        add_message_line(list_, QStringLiteral("バックアップの一覧を読めませんでした。"));
        diff_view_->setPlainText(QStringLiteral("バックアップの一覧を読めませんでした: ") + failure_text(failure));
        return;
    }
    if (backups.empty()) {
        add_message_line(list_, QStringLiteral("バックアップはありません。"));
        return;
    }
    QTreeWidgetItem *current = nullptr;
    for (const BackupRecord &backup : backups) {
        QTreeWidgetItem *item = item_for(backup);
        list_->addTopLevelItem(item);
        if (keep_path && backup.path == *keep_path)
            current = item;
    }
    // Falls back to the first row when keep_path is absent or no longer listed.
    list_->setCurrentItem(current ? current : list_->topLevelItem(0));
}

void BackupHistoryWindow::_refill_list()
{
    // The path is copied before the state is reset, so the same backup can be selected again after
    // the list is rebuilt; a backup that vanished is then no longer diffed or loaded.
    const std::optional<QString> kept = selected_path_;
    list_->clear();
    selected_path_.reset();
    selected_text_.reset();
    load_button_->setEnabled(false);
    _fill_list(kept);
}

// The backup is read once, when selected: what the diff shows is what the button loads.
void BackupHistoryWindow::_select(QTreeWidgetItem *item)
{
    if (!item || !item->data(0, PATH_ROLE).isValid())
        return; // the line that stands in for an empty or unreadable list
    selected_path_ = item->data(0, PATH_ROLE).toString();
    // Cleared before reading, so a failed read leaves no text from the previous backup and the
    // button turns off.
    selected_text_.reset();
    try {
        const QByteArray bytes = read_file_bytes(*selected_path_);
        selected_text_ = decode_text(bytes);
        // The notice says what decoding lost, and is empty when nothing was lost.
        selected_notice_ = describe_reading_loss(reading_loss(bytes));
    } catch (const std::exception &failure) {
        selected_notice_ = QStringLiteral("バックアップを読み込めませんでした: ") + failure_text(failure);
    }
    load_button_->setEnabled(selected_text_.has_value());
    _show_diff();
}

void BackupHistoryWindow::_show_diff()
{
    // With nothing selected the view keeps what it shows, such as the listing error.
    if (!selected_path_)
        return;
    if (!selected_text_) {
        diff_view_->setPlainText(selected_notice_);
        return;
    }
    // The diff runs from the backup to the current editor text.
    QString diff = unified_diff(*selected_text_, editor_.get_editor_text(),
                                QStringLiteral("backup: ") + *selected_path_, QStringLiteral("edited text box"));
    if (diff.isEmpty())
        diff = NO_CHANGES;
    if (!selected_notice_.isEmpty())
        diff = QStringLiteral("注意: ") + selected_notice_ + QStringLiteral("\n\n") + diff;
    diff_view_->setPlainText(diff);
}

void BackupHistoryWindow::_load_into_editor()
{
    if (!selected_text_)
        return;
    editor_.load_backup_text(*selected_text_);
    // Loading edits the editor and would start the timer, so it is stopped and the diff is redrawn
    // at once.
    diff_after_edit_.stop();
    _show_diff();
}
