#pragma once
// Where errors end: every handler is wrapped where it is connected to a signal or a timer,
// never inside itself, so a handler calling another lets the error travel on. The guard shows
// the error's text through a presenter (the window installs a message box; tests a recorder).
#include "platform/Exception.h"

#include <QString>
#include <exception>
#include <functional>
#include <utility>

// caption, text
using TErrorPresenter = std::function<void(const QString &, const QString &)>;

// Installs the presenter; returns the previous one.
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter);
// The text the box shows: the message with a full stop added when its last character's code is
// above that of ".".
QString ErrorBoxText(const QString &message);
// The application title: the executable's file name without folder, cut before its first ".",
// every character after the first in lower case ("zeltaro.bin" -> "Zeltaro"... "ZELTARO" ->
// "Zeltaro").
QString TitleFromExecutableName(const QString &fileName);
QString ApplicationTitle();         // of the running executable
// Shows one error (caption = ApplicationTitle()). While a box is open, a further error from a
// timer tick is not shown (it was logged where it arose).
void ShowError(const QString &message, bool fromTimer = false);
bool ErrorBoxOpen();

namespace GuardDetail {
void Report(std::exception_ptr error, bool fromTimer);
}

// Wraps a handler for connect(): errors are shown, never passed into the event loop.
template <class F>
auto Guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (...) {
            GuardDetail::Report(std::current_exception(), false);
        }
    };
}

// The same for timer ticks.
template <class F>
auto GuardedTick(F handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (...) {
            GuardDetail::Report(std::current_exception(), true);
        }
    };
}
