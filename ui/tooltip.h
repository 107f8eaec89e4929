#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

// A small undecorated note under a widget, shown after the pointer has rested on it.
// It lives as long as its widget, which is its parent.
class ToolTip : public QObject
{
    Q_OBJECT

public:
    ToolTip(QWidget *widget, const QString &text, int delay = 500);

    QWidget *widget;
    QString text;
    int delay;
    QPointer<QLabel> tipwindow;
    QTimer after_id;

    void _schedule();
    void _hide();
    void _show();
    void _cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
