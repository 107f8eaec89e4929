/*
 * Lays out the status line as a grid with three cells: the status label, the change label and a
 * busy bar that is hidden by default. set_clean_state only stores the texts and style for the
 * clean state. show_edit_state and set_busy are the calls that write either the clean state or the
 * fixed modified and busy texts to the labels. fonts_ is a reference, so the WindowFonts passed in
 * must outlive the StatusLine.
 */
#include "ui/status_line.h"

#include "ui/styles.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

namespace {

const QString MODIFIED_STATUS_TEXT = QStringLiteral("未反映の変更あり");
const QString MODIFIED_LABEL_TEXT = QStringLiteral("変更あり");
const QString MODIFIED_LABEL_STYLE = QStringLiteral("StatusModified.TLabel");
const QString BUSY_STATUS_TEXT = QStringLiteral("処理中");

} // namespace

StatusLine::StatusLine(QWidget *parent, const WindowFonts &fonts)
    : QFrame(parent), fonts_(fonts), status_label_(new QLabel(this)), modified_label_(new QLabel(this)),
      busy_bar_(new QProgressBar(this))
{
    apply_named_style(this, QStringLiteral("App.TFrame"), fonts_);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 4, 12, 8);
    grid->setSpacing(0);
    // Column 0 takes all the spare width, so the change label and the busy bar stay at the right
    // edge.
    grid->setColumnStretch(0, 1);

    // Both labels are read by their current text; the description says what they are for.
    status_label_->setAccessibleDescription(QStringLiteral("状態"));
    modified_label_->setAccessibleDescription(QStringLiteral("変更状態"));
    apply_named_style(status_label_, QStringLiteral("Status.TLabel"), fonts_);
    grid->addWidget(status_label_, 0, 0, Qt::AlignLeft);
    grid->addWidget(modified_label_, 0, 1, Qt::AlignRight);

    busy_bar_->setRange(0, 0); // indeterminate: work goes on, length unknown
    busy_bar_->setTextVisible(false);
    busy_bar_->setFixedSize(120, 10);
    busy_bar_->setAccessibleName(BUSY_STATUS_TEXT);
    busy_bar_->hide();
    grid->addWidget(busy_bar_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    // Runs last, once the labels exist, so that the default clean texts and the quiet style are
    // shown straight away.
    show_edit_state(false);
}

void StatusLine::set_clean_state(const QString &status_text, const std::optional<QString> &label_text,
                                 const QString &label_style)
{
    clean_status_text_ = status_text;
    // An empty label_text repeats the status text. For example, (X, nullopt, S) shows X in both
    // labels.
    clean_label_text_ = label_text.value_or(status_text);
    clean_label_style_ = label_style;
}

void StatusLine::show_edit_state(bool modified)
{
    // Storing a clean state does not refresh the labels, so callers must call this (or
    // set_busy(false, ...)) afterwards.
    status_label_->setText(modified ? MODIFIED_STATUS_TEXT : clean_status_text_);
    modified_label_->setText(modified ? MODIFIED_LABEL_TEXT : clean_label_text_);
    apply_named_style(modified_label_, modified ? MODIFIED_LABEL_STYLE : clean_label_style_, fonts_);
}

void StatusLine::set_busy(bool busy, bool modified)
{
    busy_bar_->setVisible(busy);
    // Only the status text changes while busy; the change label keeps what it showed. Clearing the
    // busy state restores both labels from the modified flag that is passed in.
    if (busy)
        status_label_->setText(BUSY_STATUS_TEXT);
    else
        show_edit_state(modified);
}

void StatusLine::show_activity(const QString &text) { status_label_->setText(text); }

QString StatusLine::status_text() const { return status_label_->text(); }
