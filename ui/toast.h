#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <utility>

class QLabel;
class QWidget;

// A short notice over the top-right corner of a widget (the editor), hidden again by its timer.
class Toast : public QObject
{
    Q_OBJECT

public:
    // The label is a child of the anchor's parent, so it floats over the anchor without taking space.
    Toast(QWidget *anchor, const QFont &font);

    // The background and text colours of a kind: "success", "error", "warning" or "info".
    static std::pair<QString, QString> colors(const QString &kind);

    // A duration of 0 or less keeps the notice until the next one or hide().
    void show(const QString &message, const QString &kind, int duration);
    void hide();

    QLabel *label() const { return label_; }
    QTimer &timer() { return hide_timer_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> anchor_;
    QLabel *label_;
    QTimer hide_timer_;
};
