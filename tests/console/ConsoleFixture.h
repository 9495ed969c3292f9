#pragma once
// A console started the way the program starts it, in a temporary home, from an executable
// folder of the test's own (ZeltaroDB.ini and the client library beside a stand-in executable),
// with the error boxes recorded instead of shown.
#include "console/UnitFormMain.h"
#include "platform/Guard.h"
#include "tests/support/TestServer.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

struct TRecordedBox {
    QString Caption;
    QString Text;
};

class ConsoleFixture : public ::testing::Test {
protected:
    ConsoleFixture();
    ~ConsoleFixture() override;

    QString ExeFolder() const { return FExeDir.path() + QLatin1Char('/'); }
    QString ExeFile() const { return ExeFolder() + QStringLiteral("Zeltaro"); }
    QString HomeFolder() const { return Home.DataHome() + QStringLiteral("/Zeltaro/"); }
    QString LogFile() const { return HomeFolder() + QStringLiteral("Zeltaro.log"); }
    QString SettingsFile() const { return HomeFolder() + QStringLiteral("Zeltaro.ini"); }

    void WriteConnectionFile(const QStringList &lines);
    // A connection file that reaches `db`.
    void ConnectTo(const TScratchDatabase &db);
    // Builds the window (FormMain) and runs its guarded start-up. Reconnection waits are cut to
    // nothing unless `reconnectDelayMs` says otherwise.
    TFormMain &Start(int reconnectDelayMs = 0);
    // The program's end: data module, then window (which logs the end).
    void Stop();

    QByteArray LogBytes() const;
    QStringList LogLines() const;   // split at CR LF

    TTempHome Home;
    std::vector<TRecordedBox> Boxes;
    std::unique_ptr<TFormMain> Window;

private:
    QTemporaryDir FExeDir;
    TErrorPresenter FSavedPresenter;
};

// Users and announcements for a started console: three users (one with a Cyrillic login) and
// two announcements stored for every user.
void InsertSmallFixture(TAdminConnection &admin);
