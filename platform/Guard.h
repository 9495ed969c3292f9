#pragma once
// Where errors end: every handler is wrapped where it is connected to a signal or a timer,
// never inside itself, so a handler calling another lets the error travel on. The guard shows
// the error's text through a presenter (the window installs a message box; tests a recorder).
#include "platform/Exception.h"

#include <QString>
#include <QTimer>
#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// caption, text
using TErrorPresenter = std::function<void(const QString &, const QString &)>;

// Installs the presenter; returns the previous one.
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter);
// The text the box shows: the message with a full stop added when its last character's code is
// above that of ".".
QString ErrorBoxText(const QString &message);
// The application title: the executable's file name without folder, cut before its first ".",
// every character after the first in lower case, the first kept as it is ("ZELTARO.EXE" ->
// "Zeltaro", "zeltaro.bin" -> "zeltaro").
QString TitleFromExecutableName(const QString &fileName);
QString ApplicationTitle();         // of the running executable
// Shows a handler's error at once (caption = ApplicationTitle()) and returns when its box has
// closed. Boxes are modal and run a loop of their own, so a handler's box may open inside another.
void ShowError(const QString &message);
bool ErrorBoxOpen();

// A timer tick's error. Its box opens once the tick's slot has returned (a queued call): Qt never
// runs a timer's slot again while its activation is on the stack, so a box opened inside the slot
// would stop that timer for as long as the box stays open. Ticks never open a box while another
// is open: the tick's latest message is kept back and shown after the last open box has closed,
// one box at a time, unless a later tick of the same timer has run through since (the message
// is then stale and dropped). `tick` names the timer; it is only compared, never used.
void ReportTickError(const void *tick, const QString &message);
// The tick of `tick` ran through: a message it kept back is stale.
void ReportTickSuccess(const void *tick);
// The program is ending: what ticks kept back is shown no more.
void DropKeptTickErrors();

namespace GuardDetail {
QString MessageOf(std::exception_ptr error);

// Calls the handler with as many of the signal's leading arguments as it takes, as connect()
// does for a plain slot: a handler without parameters fits clicked(bool), and none ever sees
// a signal's private tag (QTimer::timeout).
template <std::size_t N, class F, class Tuple>
void CallLeading(F &handler, Tuple &&args)
{
    constexpr bool fits = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::is_invocable_v<F &, std::tuple_element_t<I, std::remove_reference_t<Tuple>>...>;
    }(std::make_index_sequence<N>{});
    if constexpr (fits) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            handler(std::get<I>(std::move(args))...);
        }(std::make_index_sequence<N>{});
    } else if constexpr (N == 0) {
        static_assert(N != 0, "the handler cannot be called with the signal's arguments");
    } else {
        CallLeading<N - 1>(handler, std::move(args));
    }
}

template <class F, class... Args>
void CallHandler(F &handler, Args &&...args)
{
    CallLeading<sizeof...(Args)>(handler, std::forward_as_tuple(std::forward<Args>(args)...));
}
}

// Wraps a handler for connect(): errors are shown, never passed into the event loop.
// The declared return type keeps connect() from looking into the body when it counts the
// arguments the wrapper takes.
template <class F>
auto Guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) mutable -> void {
        try {
            GuardDetail::CallHandler(handler, std::forward<decltype(args)>(args)...);
        } catch (...) {
            ShowError(GuardDetail::MessageOf(std::current_exception()));
        }
    };
}

// Wraps the tick handler of the timer `tick`: its error is reported as a tick's (see
// ReportTickError), and a tick that runs through makes a message kept back stale.
template <class F>
auto GuardedTick(const void *tick, F handler)
{
    return [handler = std::move(handler), tick](auto &&...args) mutable -> void {
        try {
            GuardDetail::CallHandler(handler, std::forward<decltype(args)>(args)...);
        } catch (...) {
            ReportTickError(tick, GuardDetail::MessageOf(std::current_exception()));
            return;
        }
        ReportTickSuccess(tick);
    };
}

// Connects a timer's tick to `handler` through the tick's guard; the one way a timer is wired.
// A tick whose work goes on elsewhere reports under another name (`tick`), so that starting
// that work does not count as the tick having run through.
template <class F>
QMetaObject::Connection ConnectTick(QTimer *timer, const QObject *context, F handler, const void *tick = nullptr)
{
    return QObject::connect(timer, &QTimer::timeout, context, GuardedTick(tick ? tick : timer, std::move(handler)));
}
