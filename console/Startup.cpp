// Start-up and shutdown of the console.
#include "console/ConsoleTexts.h"
#include "console/ReplyTemplatesView.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Autostart.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

#include <QDir>
#include <QTimer>

void TFormMain::FormCreate()
{
    FCreateRan = true;

    HomePath = HomePathFor(UserAppDataFolder());
    ExePath = ExtractFilePath(FExeFileName);

    if (!QDir(HomePath).exists())
        ForceDirectories(HomePath);

    Log(ConsoleTexts::LogStart);

    ArmNotify();
    FCanClose = false;

    RegisterAutostart(ConsoleTexts::AutostartName, FExeFileName);

    ShowAppVersion(TDM::GetVersion().StringVersion);

    NewMessage = false;

    InstallMinimizeHandler();

    ReadSettings();
    ReplyTemplates->Read(HomePath + ConsoleTexts::ReplyTemplatesFileName);
    // The chain is checked once the sound and the number are known.
    ShowAlertChain();

    CreateDataModule();

    const bool connected = FDM->ConnectDB();
    ShowAnnouncementsLoading();
    if (connected) {
        // Each timer starts and its tick runs once. The list's first tick is the reading that
        // ConnectDB has started: its rows, or its failure, arrive once the window is shown,
        // and the minute's first tick runs right after a first tick that got through, so that
        // an unread user it found alerts at once (UserListArrived). The minute timer is
        // started whatever that tick did: a console started while the server was briefly away
        // would otherwise refresh its list once the server is back, yet never sound, show a
        // balloon or animate for the rest of its run.
        TimerUserList->start();
        {
            const auto startNotify = qScopeGuard([this] { TimerNotify->start(); });
            TimerUserListTimer();
        }
        FFirstNotifyTickPending = true;
    }

    PageControl->setCurrentWidget(TSMain);
}

void TFormMain::CreateDataModule()
{
    if (FOfferedDM == nullptr)
        throw Exception(ConsoleTexts::NoDataModule);
    FDM = FOfferedDM;
    ::DM = FDM;
    BindDataSources(*FDM);
    // A module that cannot load its parameters still exists with its built-in list: the error
    // is shown and start-up goes on to connect.
    TDM &dm = *FDM;
    Guarded([&dm] { dm.DataModuleCreate(); })();
    if (OnDataModuleCreated)
        OnDataModuleCreated(dm);
}

TDM &TFormMain::Data() const
{
    if (FDM == nullptr)
        throw Exception(ConsoleTexts::NoDataModule);
    return *FDM;
}

void TFormMain::FormDestroy()
{
    // The timers go off before the log line: a log that cannot be written shows its box, whose
    // loop would otherwise let them tick on a window whose data module is already gone.
    TimerUserList->stop();
    TimerNotify->stop();
    WriteLog(ConsoleTexts::LogEnd, true);
}
