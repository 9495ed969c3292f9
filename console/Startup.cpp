// Start-up and shutdown of the console: the order in which the activities are put to work.
#include "console/AlertChain.h"
#include "console/Announcements.h"
#include "console/ConsoleTexts.h"
#include "console/EventLog.h"
#include "console/ReadMarking.h"
#include "console/ReplyTemplatesView.h"
#include "console/Settings.h"
#include "console/UnitFormMain.h"
#include "console/UserList.h"
#include "console/WindowVisibility.h"
#include "data/UnitDM.h"
#include "platform/Autostart.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "ui_FormMain.h"

#include <QDir>
#include <QScopeGuard>
#include <QTimer>

void TFormMain::FormCreate()
{
    FCreateRan = true;

    FPaths.HomePath = HomePathFor(UserAppDataFolder());
    FPaths.ExePath = ExtractFilePath(FExeFileName);

    if (!QDir(FPaths.HomePath).exists())
        ForceDirectories(FPaths.HomePath);

    FEventLog->Log(ConsoleTexts::LogStart);

    // FCanClose starts false with the window's visibility and only "Выход" sets it.
    FReadMarking->ArmNotify();

    RegisterAutostart(ConsoleTexts::AutostartName, FExeFileName);

    FSettings->ShowAppVersion(TDM::GetVersion().StringVersion);

    FUserList->NewMessage = false;

    FVisibility->InstallMinimizeHandler();

    FSettings->ReadSettings();
    FReplyTemplates->Read(FPaths.HomePath + ConsoleTexts::ReplyTemplatesFileName);
    // The chain is checked once the sound and the number are known.
    FAlertChain->ShowAlertChain();

    CreateDataModule();

    const bool connected = FData.Module()->ConnectDB();
    FAnnouncements->ShowAnnouncementsLoading();
    if (connected) {
        // Each timer starts and its tick runs once. The list's first tick is the reading that
        // ConnectDB has started: its rows, or its failure, arrive once the window is shown,
        // and the minute's first tick runs right after a first tick that got through, so that
        // an unread user it found alerts at once (the list's ExpectFirstTick). The minute timer
        // is started whatever that tick did: a console started while the server was briefly
        // away would otherwise refresh its list once the server is back, yet never sound, show
        // a balloon or animate for the rest of its run.
        FUserList->TimerUserList->start();
        {
            const auto startNotify = qScopeGuard([this] { FReadMarking->TimerNotify->start(); });
            FUserList->TimerUserListTimer();
        }
        FUserList->ExpectFirstTick();
    }

    FUi->PageControl->setCurrentWidget(FUi->TSMain);
}

void TFormMain::CreateDataModule()
{
    if (FOfferedDM == nullptr)
        throw Exception(ConsoleTexts::NoDataModule);
    FData.Use(FOfferedDM);
    ::DM = FOfferedDM;
    BindDataSources(*FOfferedDM);
    // A module that cannot load its parameters still exists with its built-in list: the error
    // is shown and start-up goes on to connect.
    TDM &dm = *FOfferedDM;
    Guarded([&dm] { dm.DataModuleCreate(); })();
    if (OnDataModuleCreated)
        OnDataModuleCreated(dm);
}

void TFormMain::FormDestroy()
{
    // The timers go off before the log line: a log that cannot be written shows its box, whose
    // loop would otherwise let them tick on a window whose data module is already gone.
    FUserList->TimerUserList->stop();
    FReadMarking->TimerNotify->stop();
    FEventLog->LogNow(ConsoleTexts::LogEnd);
}
