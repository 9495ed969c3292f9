// Ours: the console's own window, started as the program starts it, its handlers called as its
// timer and its grid call them.
#include "bench/LoopPeers.h"
#include "bench/StallProbe.h"

#include "console/ProgramLife.h"
#include "console/Announcements.h"
#include "console/Conversation.h"
#include "console/ReadMarking.h"
#include "console/UnitFormMain.h"
#include "console/UserList.h"
#include "console/WindowVisibility.h"
#include "bench/WindowParts.h"
#include "data/UnitDM.h"
#include "platform/Guard.h"
#include "platform/ProgramName.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <exception>
#include <functional>
#include <stdexcept>

// The window from an executable folder of its own (the connection file and the client library
// beside a stand-in executable), in the benchmark's temporary home. An error box would wait
// for a click: its text becomes the case's failure instead.
class TConsole {
public:
    TConsole(const std::string &database, bool compress)
    {
        if (!FExeDir.isValid())
            throw std::runtime_error("no temporary executable folder");
        const QString folder = FExeDir.path() + QLatin1Char('/');
        QFile file(folder + ConnectionFileName);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(ConnectionParams(database, compress).join(QStringLiteral("\r\n")).toUtf8() + "\r\n") < 0)
            throw std::runtime_error("cannot write the connection file");
        file.close();
        if (!QFile::link(QStringLiteral(ZELTARO_CLIENT_LIBRARY), folder + ClientLibraryFileName))
            throw std::runtime_error("cannot link the client library");
        FSavedPresenter = SetErrorPresenter([this](const QString &, const QString &text) { FErrors << text; });

        FLife = std::make_unique<TProgramLife>(folder + ProgramName.toString());
        TFormMain &window = FLife->Start();
        // Only the measured calls run: no tick of the console's own comes in between.
        window.UserList().TimerUserList->stop();
        window.ReadMarking().TimerNotify->stop();
        // Start-up's readings of the two lists arrive in the event loop; the user list's first
        // arrival ends start-up's first tick.
        const QDeadlineTimer deadline(600000);
        while (DM->UserListFetching() || DM->AnnouncementsFetching()) {
            if (deadline.hasExpired())
                throw std::runtime_error("start-up: the lists did not arrive");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        ReturnToEventLoop();
        ThrowErrors("start-up");
        // Each arrival of the list's rows is counted once the window has applied them.
        // Connected after the window's own handler, so it runs once that has applied them.
        QObject::connect(&DM->UserListReader(), &TListReader::Arrived, [this] { ++FArrivals; });
    }

    // What an error box would have said, as the case's failure.
    void ThrowErrors(const char *when)
    {
        if (!FErrors.isEmpty())
            throw std::runtime_error(when + (": " + FErrors.join(QStringLiteral("; ")).toStdString()));
    }

    // How many readings of the user list the window has applied since start-up.
    long long Arrivals() const { return FArrivals; }

    ~TConsole()
    {
        FLife.reset();
        SetErrorPresenter(FSavedPresenter);
    }

    TFormMain &Window() const { return *FormMain; }

private:
    QTemporaryDir FExeDir;
    QStringList FErrors;
    TErrorPresenter FSavedPresenter;
    std::unique_ptr<TProgramLife> FLife;
    long long FArrivals = 0;
};

// ---- tick ---------------------------------------------------------------------------------------

TTickOurs::TTickOurs(std::string database, bool compress) : FDatabase(std::move(database)), FCompress(compress) {}
TTickOurs::~TTickOurs() = default;

void TTickOurs::Start()
{
    FConsole = std::make_unique<TConsole>(FDatabase, FCompress);
    // The last user selected, as the other peers' first run leaves it: every tick walks the
    // whole list.
    DM->FDQueryUserList.Last();
}

void TTickOurs::Run()
{
    Tick(TPath::Fetched, nullptr);
}

void TTickOurs::Tick(TPath path, TStallProbe *probe)
{
    TFormMain &window = FConsole->Window();
    const long long arrivals = FConsole->Arrivals();
    bool started = false, done = false;
    std::exception_ptr failed;
    if (probe)
        probe->Start();
    // Started from the event loop, as the list's timer starts it: the probe's gap before the
    // tick is an ordinary one. What it raises is the case's failure, after the loop.
    QTimer::singleShot(0, &window, [&] {
        started = true;
        try {
            if (path == TPath::Synchronous) {
                window.UserList().UserRefresh();
                done = true;
            } else {
                window.UserList().TimerUserListTimer();
                if (!DM->UserListFetching())
                    done = true;
            }
        } catch (...) {
            failed = std::current_exception();
            done = true;
        }
    });
    while (!started || (!done && FConsole->Arrivals() == arrivals))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The rows are applied; the grid's page is repainted once the handler has returned.
    ReturnToEventLoop();
    if (probe) {
        probe->Stop();
        FLongestStall = probe->LongestSeconds();
    }
    if (failed)
        std::rethrow_exception(failed);
    FConsole->ThrowErrors("tick");
    if (path == TPath::Fetched && FConsole->Arrivals() == arrivals)
        throw std::runtime_error("the tick did not start a reading of the list");
    TSqlQuery &list = DM->FDQueryUserList;
    FRows = list.Active() ? list.RecordCount() : 0;
    FSelectedAccount = list.Active() && !list.IsEmpty() ? list.FieldByName(QStringLiteral("account_id")).AsInteger() : 0;
    FNewMessage = window.UserList().NewMessage;
}

TStallTickOurs::TStallTickOurs(std::string database, bool compress)
    : TTickOurs(std::move(database), compress), FProbe(std::make_unique<TStallProbe>())
{
}
TStallTickOurs::~TStallTickOurs() = default;

void TStallTickOurs::Run()
{
    Tick(TPath::Fetched, FProbe.get());
}

TStallTickSynchronous::TStallTickSynchronous(std::string database, bool compress)
    : TTickOurs(std::move(database), compress), FProbe(std::make_unique<TStallProbe>())
{
}
TStallTickSynchronous::~TStallTickSynchronous() = default;

void TStallTickSynchronous::Run()
{
    Tick(TPath::Synchronous, FProbe.get());
}

QAbstractItemView *TTickOurs::Grid() const
{
    return WindowPart<TDBGrid>(FConsole->Window(), "DBGrid1");
}

// ---- conversation -------------------------------------------------------------------------------

TConversationOurs::TConversationOurs(std::string database, bool compress)
    : FDatabase(std::move(database)), FCompress(compress)
{
}
TConversationOurs::~TConversationOurs() = default;

void TConversationOurs::Start()
{
    FConsole = std::make_unique<TConsole>(FDatabase, FCompress);
    // The user whose conversation is shown, as a click in the grid selects it.
    TSqlQuery &list = DM->FDQueryUserList;
    if (!list.Locate(QStringLiteral("account_id"),
                     [](const TField &field) { return field.AsInteger() == ConversationAccount; }))
        throw std::runtime_error("the conversation's user is not in the list; run --prepare");
    // The handler closes the conversation when it is done: its rows are counted as it opens.
    TSqlQuery &messages = DM->FDQueryMessageList;
    QObject::connect(&messages, &TSqlQuery::DataChanged, &messages, [this, &messages] {
        if (messages.Active())
            FRows = messages.RecordCount();
    });
}

void TConversationOurs::Run()
{
    FConsole->Window().Conversation().MessageRefresh();
    // The scroll to the bottom is carried out once the handler returns.
    ReturnToEventLoop();
}

std::string TConversationOurs::Text() const
{
    // The view's lines, each ended by CR LF (the last one's break may be kept as an empty
    // last line of the view, or not at all).
    QString text = WindowPart<QPlainTextEdit>(FConsole->Window(), "MemoMessage")->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    return text.toStdString();
}
