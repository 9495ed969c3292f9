// Windows has no notification server of the freedesktop kind: the alert's balloon is the
// notification area's own (Qt's tray icon), so this notifier never finds a server and never
// shows anything of its own.
#include "platform/DesktopNotifier.h"

namespace {

class TNoDesktopNotifier : public TDesktopNotifier {
public:
    using TDesktopNotifier::TDesktopNotifier;
    bool ServerAvailable() const override { return false; }
    QString ServerName() const override { return QString(); }
    void SetIconFile(const QString &) override {}
    void Show(const QString &, const QString &, const QString &) override {}
    void Withdraw() override {}
    bool OnDisplay() const override { return false; }
};

} // namespace

TDesktopNotifier *NewDesktopNotifier(QObject *parent)
{
    return new TNoDesktopNotifier(parent);
}
