// The one main of every test program: a known locale, an application object, offscreen
// widgets unless a display was chosen on purpose (Xvfb with a tray host), and no session bus
// unless a test brings its own.
#include "tests/support/SessionBus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt wants a private runtime folder; CI runs without a login session that would give one.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const QByteArray runtime = "/tmp/zeltaro-test-runtime-" + QByteArray::number(getuid());
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    }
    // Not the desktop's bus, nor one autolaunched for the display: the programs under test, and
    // those they start, meet only the bus a test gives them.
    setenv("DBUS_SESSION_BUS_ADDRESS", NoSessionBus, 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
