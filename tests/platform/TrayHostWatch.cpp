// A program that watches the tray host as the console does and writes each report on its
// standard output, one line each: "<kind> xembed <0|1> sni <0|1>". The XEmbed tray is seen
// only by a program on the X display (the tests run offscreen), so the test runs this one
// there.
#include "platform/TrayHost.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

const char *Name(TTrayHostKind kind)
{
    switch (kind) {
    case TTrayHostKind::XEmbed: return "XEmbed";
    case TTrayHostKind::StatusNotifier: return "StatusNotifier";
    case TTrayHostKind::System: return "System";
    case TTrayHostKind::None: break;
    }
    return "None";
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TTrayHost *host = NewTrayHost(&app);
    QObject::connect(host, &TTrayHost::HostChanged, host, [host](TTrayHostKind kind) {
        std::printf("%s xembed %d sni %d\n", Name(kind), int(host->Offers(TTrayHostKind::XEmbed)),
                    int(host->Offers(TTrayHostKind::StatusNotifier)));
        std::fflush(stdout);
    });
    // Ends when the test closes its input.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return app.exec();
}
