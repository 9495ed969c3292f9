/*
 * Catches Return and keypad Enter on watched objects for the callback; other events pass on
 * untouched.
 */
#include "kit/EnterKeyFilter.h"

#include <QKeyEvent>

TEnterKeyFilter::TEnterKeyFilter(std::function<void(QObject *)> onEnter, QObject *parent)
    : QObject(parent), FOnEnter(std::move(onEnter))
{
}

bool TEnterKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    FOnEnter(watched);
    // Returning true consumes the key, so the watched control never sees it.
    return true;
}
