// Ours: the console's own window, started as the program starts it, its handlers called as its
// timer and its grid call them.
#include "bench/LoopPeers.h"

#include "console/ProgramLife.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Guard.h"
#include "platform/ProgramName.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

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
        window.TimerUserList->stop();
        window.TimerNotify->stop();
        ReturnToEventLoop();
        if (!FErrors.isEmpty())
            throw std::runtime_error("start-up: " + FErrors.join(QStringLiteral("; ")).toStdString());
    }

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
    TFormMain &window = FConsole->Window();
    window.UserRefresh();
    ReturnToEventLoop();
    TSqlQuery &list = DM->FDQueryUserList;
    FRows = list.RecordCount();
    FSelectedAccount = list.IsEmpty() ? 0 : list.FieldByName(QStringLiteral("account_id")).AsInteger();
    FNewMessage = window.NewMessage;
}

QAbstractItemView *TTickOurs::Grid() const
{
    return FConsole->Window().DBGrid1;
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
    FConsole->Window().MessageRefresh();
    // The scroll to the bottom is carried out once the handler returns.
    ReturnToEventLoop();
}

std::string TConversationOurs::Text() const
{
    // The view's lines, each ended by CR LF (the last one's break may be kept as an empty
    // last line of the view, or not at all).
    QString text = FConsole->Window().MemoMessage->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    return text.toStdString();
}
