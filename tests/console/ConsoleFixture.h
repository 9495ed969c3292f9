#pragma once
// A console started the way the program starts it (through TProgramLife), in a temporary
// home, from an executable folder of the test's own (ZeltaroDB.ini and the client library
// beside a stand-in executable), with the error boxes recorded instead of shown.
#include "console/ProgramLife.h"
#include "console/AlertChain.h"
#include "console/Announcements.h"
#include "console/Conversation.h"
#include "console/EventLog.h"
#include "console/ReadMarking.h"
#include "console/ReplyTemplatesView.h"
#include "console/Settings.h"
#include "console/UnitFormMain.h"
#include "console/UserList.h"
#include "console/WindowVisibility.h"
#include "tests/console/ConsoleRows.h"
#include "tests/console/FormWidgets.h"
#include "kit/QuestionBox.h"
#include "platform/Guard.h"
#include "tests/support/ExeFolder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Readings.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QStringList>
#include <functional>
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

    QString ExeFolder() const { return FExeFolder.Path(); }
    QString ExeFile() const { return ExeFolder() + QStringLiteral("Zeltaro"); }
    QString HomeFolder() const { return Home.DataHome() + QStringLiteral("/Zeltaro/"); }
    QString LogFile() const { return HomeFolder() + QStringLiteral("Zeltaro.log"); }
    QString SettingsFile() const { return HomeFolder() + QStringLiteral("Zeltaro.ini"); }

    void WriteConnectionFile(const QStringList &lines);
    // A connection file that reaches `db`.
    void ConnectTo(const TScratchDatabase &db);
    // The window alone, built and shown, before start-up: what its description and the view
    // give it.
    TFormMain &Build();
    // A new program life (ending the one before): the window, its guarded start-up, shown.
    // Reconnection waits are cut to nothing unless `reconnectDelayMs` says otherwise.
    TFormMain &Start(int reconnectDelayMs = 0);
    // `db` holding these users and messages, and the program started on it with no box shown.
    TFormMain &StartOn(TScratchDatabase &db, const std::vector<TUserRow> &users, const std::vector<TMessageRow> &messages);
    // One tick of the user list's timer, waited for until its rows (or its error box) arrived.
    void TickUserList(TFormMain &window);
    // The program's end: data module, then window (which logs the end).
    void Stop();
    // The running window, or null once the program has ended.
    TFormMain *Window() const { return FormMain; }

    QByteArray LogBytes() const { return FileBytes(LogFile()); }
    QStringList LogLines() const { return LogLinesOf(LogFile()); }

    TTempHome Home;
    std::vector<TRecordedBox> Boxes;
    // The questions put to the administrator, each answered with AnswerYes.
    std::vector<QString> Questions;
    bool AnswerYes = false;
    // Start returns once the lists of start-up have arrived, unless this is false.
    bool WaitForStartUpReadings = true;
    // Called by Start once the data module exists, before it connects.
    std::function<void(TDM &)> OnDataModuleCreated;

private:
    TExeFolder FExeFolder;
    TErrorPresenter FSavedPresenter;
    TQuestionPresenter FSavedQuestionPresenter;
    std::unique_ptr<TProgramLife> FLife;
};

// The reading of the announcement list made to wait on the server for the user lock `gate`
// while a test holds it: a slow list, as one of millions of copies is.
void GateTheAnnouncementList(TDM &dm, const QString &gate);

// Users and announcements for a started console: three users (one with a Cyrillic login) and
// two announcements stored for every user.
void InsertSmallFixture(TAdminConnection &admin);
