/*
 * Builds the editor window as one column of six grid rows: header, path row, button row, guide,
 * editor and status line, with only the editor row stretching. Each band is a styled QFrame
 * carrying its own zero-spacing QGridLayout, which grid_of later retrieves by cast. The editor
 * document's changes are funnelled into one queued on_text_modified call, and the highlighter is
 * attached once the editor exists.
 */
#include "ui/editor_app.h"

#include "ui/status_line.h"
#include "ui/styles.h"
#include "ui/text_view.h"
#include "ui/toast.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Gaps between cells come only from these inner margins and from label or cell margins, since
// spacing is zero.
QFrame *styled_frame(QWidget *parent, const QString &style, const WindowFonts &fonts, QMargins inner)
{
    auto *frame = new QFrame(parent);
    apply_named_style(frame, style, fonts);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(inner);
    grid->setSpacing(0);
    return frame;
}

// A label's accessible name stays unset, so that a screen reader reads its current text.
QLabel *styled_label(QWidget *parent, const QString &text, const QString &style, const WindowFonts &fonts,
                     QMargins gap = {})
{
    auto *label = new QLabel(text, parent);
    apply_named_style(label, style, fonts);
    label->setContentsMargins(gap);
    return label;
}

// The cast holds only for frames made by styled_frame, whose layout is a QGridLayout; any other
// widget would yield a bad pointer.
QGridLayout *grid_of(QWidget *frame) { return static_cast<QGridLayout *>(frame->layout()); }

} // namespace

void EditorApp::_build_ui()
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    _build_header(grid);
    _build_path_row(grid);
    _build_button_row(grid);
    _build_guide(grid);
    _build_editor(grid);
    _build_status_line(grid);
    // Row 4 is the editor, so extra height goes to the text area while the other bands keep their
    // natural height.
    grid->setRowStretch(4, 1);
}

void EditorApp::_build_header(QGridLayout *grid)
{
    header_ = styled_frame(this, QStringLiteral("Header.TFrame"), fonts_, {16, 9, 16, 9});
    grid->addWidget(header_, 0, 0);
    QGridLayout *inner = grid_of(header_);
    // Column 1 takes the spare width, which pushes the right box in column 2 to the far edge.
    inner->setColumnStretch(1, 1);

    const std::optional<QImage> icon_img = _load_header_icon();
    // Without an icon the title spans columns 0 and 1, so it starts where the logo would have.
    if (icon_img) {
        header_logo_label_ =
            styled_label(header_, QString(), QStringLiteral("HeaderLogo.TLabel"), fonts_, {0, 0, 10, 0});
        // The logo gets an accessible name because an image label has no text for a reader to
        // speak.
        header_logo_label_->setPixmap(QPixmap::fromImage(*icon_img));
        header_logo_label_->setAccessibleName(QStringLiteral("Corvane"));
        inner->addWidget(header_logo_label_, 0, 0, Qt::AlignLeft);
        header_title_label_ =
            styled_label(header_, _title_with_mark(APP_NAME), QStringLiteral("HeaderTitle.TLabel"), fonts_);
        inner->addWidget(header_title_label_, 0, 1, Qt::AlignLeft);
    } else {
        header_title_label_ =
            styled_label(header_, _title_with_mark(APP_NAME), QStringLiteral("HeaderTitle.TLabel"), fonts_);
        inner->addWidget(header_title_label_, 0, 0, 1, 2, Qt::AlignLeft);
    }

    auto *right_box = styled_frame(header_, QStringLiteral("Header.TFrame"), fonts_, {12, 0, 0, 0});
    inner->addWidget(right_box, 0, 2, Qt::AlignRight);
    // The status label follows this fixed prefix; its text and style are replaced by
    // _show_followed_state while a restart is followed.
    header_info_label_ = styled_label(right_box, QStringLiteral("Ver. %1 | ALSA Host Status : ").arg(APP_VERSION),
                                      QStringLiteral("HeaderInfo.TLabel"), fonts_);
    grid_of(right_box)->addWidget(header_info_label_, 0, 0, Qt::AlignRight);
    header_status_label_ =
        styled_label(right_box, QStringLiteral("unknown"), QStringLiteral("HeaderInfoUnknown.TLabel"), fonts_);
    // The description names the label for assistive tools while its accessible name stays unset,
    // so the current state text is what gets read.
    header_status_label_->setAccessibleDescription(QStringLiteral("ALSA Host Status"));
    grid_of(right_box)->addWidget(header_status_label_, 0, 1, Qt::AlignRight);
}

void EditorApp::_build_path_row(QGridLayout *grid)
{
    path_frame_ = styled_frame(this, QStringLiteral("Path.TFrame"), fonts_, {12, 8, 12, 8});
    grid->addWidget(path_frame_, 1, 0);
    QGridLayout *inner = grid_of(path_frame_);
    inner->setColumnStretch(1, 1);

    inner->addWidget(
        styled_label(path_frame_, QStringLiteral("設定ファイル"), QStringLiteral("Path.TLabel"), fonts_, {0, 0, 8, 0}),
        0, 0, Qt::AlignLeft);
    path_entry_ = new QLineEdit(path_frame_);
    path_entry_->setAccessibleName(QStringLiteral("設定ファイル"));
    auto *entry_cell = new QWidget(path_frame_);
    // The wrapper exists to give the line edit an 8-pixel gap on its right before the buttons.
    auto *entry_layout = new QHBoxLayout(entry_cell);
    entry_layout->setContentsMargins(0, 0, 8, 0);
    entry_layout->addWidget(path_entry_);
    inner->addWidget(entry_cell, 0, 1);

    _make_button(path_frame_, QStringLiteral("参照"), &EditorApp::browse_inf,
                 QStringLiteral("編集する syncalsa_setting.inf をファイル選択で開きます"), 0, 2, 3);
    _make_button(path_frame_, QStringLiteral("開く / 再読込"), &EditorApp::open_from_entry,
                 QStringLiteral("入力欄のパスを開き直します\n現在の変更がある場合は確認します"), 0, 3, 3);
    _make_button(path_frame_, QStringLiteral("自動検出"), &EditorApp::auto_detect_from_button,
                 QStringLiteral("環境変数とCorvane ALSA Hostサービスから設定ファイルを自動検出します"), 0, 4, 3);
}

void EditorApp::_build_button_row(QGridLayout *grid)
{
    btn_frame_ = styled_frame(this, QStringLiteral("App.TFrame"), fonts_, {12, 8, 12, 2});
    grid->addWidget(btn_frame_, 2, 0);
    QGridLayout *inner = grid_of(btn_frame_);
    // Column 7 holds nothing and takes all spare width, splitting the diff, status, apply and
    // restart group on the left from the save and backup group on the right.
    inner->setColumnStretch(7, 1);
    const auto add_separator = [&](int column) {
        inner->addWidget(
            styled_label(btn_frame_, QStringLiteral("  |  "), QStringLiteral("Status.TLabel"), fonts_, {4, 0, 4, 0}), 0,
            column);
    };

    _make_button(btn_frame_, QStringLiteral("差分確認"), &EditorApp::show_diff,
                 QStringLiteral("現在の編集内容と、読み込み時の設定ファイルとの差分を確認します"), 0, 0);
    _make_button(btn_frame_, QStringLiteral("状態確認"), &EditorApp::show_status,
                 QStringLiteral("Corvane ALSA Host サービスの動作状態を確認します"), 0, 1);
    add_separator(2);
    _make_button(btn_frame_, QStringLiteral("設定のみ反映"), &EditorApp::apply_to_path,
                 QStringLiteral("現在の編集内容を選択中の設定ファイルへ反映します\nALSA Hostは再起動しません\n"
                                "反映前に自動バックアップを作成します\n自動バックアップは最新20件まで保持されます"),
                 0, 3);
    apply_restart_button_ = _make_button(
        btn_frame_, QStringLiteral("反映して再起動"), &EditorApp::apply_and_restart,
        QStringLiteral("現在の編集内容を設定ファイルへ反映し、検出したCorvane ALSA Hostサービスを再起動します\n"
                       "通常はこちらを使います\n反映前に自動バックアップを作成します\n"
                       "自動バックアップは最新20件まで保持されます"),
        0, 4);
    restart_button_ = _make_button(
        btn_frame_, QStringLiteral("ALSA Host再起動"), &EditorApp::restart_host,
        QStringLiteral("設定ファイルは変更せず、検出したCorvane ALSA Hostサービスだけを再起動します"), 0, 5);
    // Only these two start disabled; separately, _begin_wait and _end_wait disable and re-enable
    // the whole frame that holds them.
    apply_restart_button_->setEnabled(false);
    restart_button_->setEnabled(false);
    add_separator(6);
    _make_button(btn_frame_, QStringLiteral("一時保存"), &EditorApp::save_from_button,
                 QStringLiteral("現在の編集内容を一時保存します\n反映先の設定ファイルは変更しません\n"
                                "一時保存は毎回上書きされます"),
                 0, 8);
    _make_button(btn_frame_, QStringLiteral("バックアップ作成"), &EditorApp::create_manual_backup,
                 QStringLiteral("現在の編集内容をバックアップとして保存します"), 0, 9);
    _make_button(btn_frame_, QStringLiteral("バックアップを開く"), &EditorApp::open_backup_folder,
                 QStringLiteral("バックアップの保存先フォルダを開きます"), 0, 10);
    _make_button(btn_frame_, QStringLiteral("バックアップ履歴"), &EditorApp::show_backup_history,
                 QStringLiteral("自動バックアップと手動バックアップの一覧を開き、編集内容との差分を確認できます\n"
                                "選んだバックアップを編集欄に読み込めます"),
                 0, 11);
}

void EditorApp::_build_guide(QGridLayout *grid)
{
    guide_frame_ = styled_frame(this, QStringLiteral("App.TFrame"), fonts_, {12, 10, 12, 8});
    grid->addWidget(guide_frame_, 3, 0);
    QGridLayout *inner = grid_of(guide_frame_);
    inner->setColumnStretch(0, 1);
    note_label_ = styled_label(guide_frame_, QStringLiteral("設定ファイルを直接編集できます"),
                               QStringLiteral("GuideTitle.TLabel"), fonts_);
    inner->addWidget(note_label_, 0, 0, Qt::AlignLeft);
    guide_label_ = styled_label(guide_frame_,
                                QStringLiteral("コメント・空行・未知の項目は保持されます。"
                                               "通常は「差分確認」→「反映して再起動」。"),
                                QStringLiteral("Guide.TLabel"), fonts_, {0, 2, 0, 0});
    inner->addWidget(guide_label_, 1, 0, Qt::AlignLeft);
}

void EditorApp::_build_editor(QGridLayout *grid)
{
    editor_frame_ = styled_frame(this, QStringLiteral("App.TFrame"), fonts_, {12, 4, 12, 4});
    grid->addWidget(editor_frame_, 4, 0);
    QGridLayout *inner = grid_of(editor_frame_);
    inner->setRowStretch(0, 1);
    inner->setColumnStretch(0, 1);

    text_ = new QPlainTextEdit(editor_frame_);
    text_->setAccessibleName(QStringLiteral("設定ファイルの内容"));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setUndoRedoEnabled(true);
    text_->setFont(fonts_.text_font);
    text_->setFrameStyle(QFrame::Box | QFrame::Plain);
    text_->setLineWidth(1);
    QPalette palette = text_->palette();
    // Colours are set explicitly so the editor stays white with dark text whatever the system
    // palette.
    palette.setColor(QPalette::Base, QColor(QStringLiteral("#ffffff")));
    palette.setColor(QPalette::Text, QColor(QStringLiteral("#202020")));
    text_->setPalette(palette);
    set_line_spacing(text_, 3);
    text_->document()->setDocumentMargin(6);
    inner->addWidget(text_, 0, 0);

    // The toast is parented to the editor, so it shows over the text area.
    toast_ = new Toast(text_, fonts_.status_font);

    connect(text_->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Both counts being zero means only formatting changed, so highlighting never marks the
        // text as edited.
        if (removed == 0 && added == 0)
            return; // a format-only change, such as the highlighter's
        // A burst of edits queues a single on_text_modified, which clears change_flag_ when done;
        // set_editor_text clears it too, so the queued call returns early after a programmatic
        // replacement.
        if (!change_flag_) {
            change_flag_ = true;
            QMetaObject::invokeMethod(this, &EditorApp::on_text_modified, Qt::QueuedConnection);
        }
    });
    // The viewport is filtered as well as the editor, since mouse events inside the text area go
    // to the viewport.
    text_->installEventFilter(this);
    text_->viewport()->installEventFilter(this);
    // Called last because the highlighter is built on text_, which must exist by now.
    _setup_syntax_tags();
}

void EditorApp::_build_status_line(QGridLayout *grid)
{
    status_line_ = new StatusLine(this, fonts_);
    // The last row sits below the stretching editor, so it stays at the bottom.
    grid->addWidget(status_line_, 5, 0);
}
