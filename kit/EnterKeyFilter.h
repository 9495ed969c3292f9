#pragma once
// Gives Enter (and the keypad's Enter) to a control that would otherwise pass it over: a tool
// button, which ignores it where a push button takes it, or the page control's tab strip,
// which has no use for it. The key goes to `onEnter` and no further.
#include <QObject>
#include <functional>

class TEnterKeyFilter : public QObject {
public:
    TEnterKeyFilter(std::function<void(QObject *watched)> onEnter, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QObject *)> FOnEnter;
};
