#include "platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};
std::function<void()> &Callback()
{
    static std::function<void()> callback;
    return callback;
}

// Only async-signal-safe work here: one byte into the pipe wakes the event loop.
void OnSignal(int)
{
    // The interrupted code may be about to read errno; a full pipe would change it here.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

void InstallTerminationHandler(std::function<void()> onSignal)
{
    Callback() = std::move(onSignal);
    if (SignalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
        return; // without the pipe the signals keep their default action: the program still ends
    // Owned by the application object, so it leaves the event loop's watch list with it.
    auto *notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[64];
        while (::read(SignalPipe[1], buffer, sizeof buffer) > 0) {
        }
        if (Callback())
            Callback()();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
