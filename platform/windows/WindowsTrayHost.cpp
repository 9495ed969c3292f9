// The notification area of Windows: always there for a program on the desktop, and Qt's icon
// goes to it whenever it is made.
#include "platform/TrayHost.h"

namespace {

class TWindowsTrayHost : public TTrayHost {
public:
    using TTrayHost::TTrayHost;
    bool Known() const override { return true; }
    bool Offers(TTrayHostKind kind) const override { return kind == TTrayHostKind::System; }
    bool IconWaitsForTray() const override { return false; }
};

} // namespace

TTrayHost *NewTrayHost(QObject *parent)
{
    return new TWindowsTrayHost(parent);
}
