// Start-up and shutdown of the console, and the application's hold on the data module.
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Autostart.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

#include <QDir>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

TFormMain *FormMain = nullptr;
TDM *DM = nullptr;

namespace {

// The application object's ownership of the data module: it outlives start-up and is ended by
// ReleaseDM before the window.
std::unique_ptr<TDM> &ApplicationDM()
{
    static std::unique_ptr<TDM> dm;
    return dm;
}

} // namespace

void ReleaseDM()
{
    if (FormMain)
        FormMain->UnbindDataSources();
    DM = nullptr;
    ApplicationDM().reset();
}

void TFormMain::FormCreate()
{
    FCreateRan = true;

    HomePath = HomePathFor(UserAppDataFolder());
    ExePath = ExtractFilePath(FExeFileName);

    if (!QDir(HomePath).exists())
        ForceDirectories(HomePath);

    Log(ConsoleTexts::LogStart);

    BShowNotify = true;
    FCanClose = false;

    RegisterAutostart(ConsoleTexts::AutostartName, FExeFileName);

    ShowAppVersion(TDM::GetVersion().StringVersion);

    NewMessage = false;

    // From here on a minimise of the window goes to its minimise handler; a start-up that
    // failed earlier leaves minimising as the window system does it.
    FMinimizeHandlerInstalled = true;

    ReadSettings();

    CreateDataModule();

    if (DM->ConnectDB()) {
        // The refresh and alert ticks join here, each run once at once, as their handlers come.
        TimerUserList->start();
        TimerNotify->start();
    }

    PageControl->setCurrentWidget(TSMain);
}

void TFormMain::CreateDataModule()
{
    if (ApplicationDM())
        ReleaseDM();
    ApplicationDM() = std::make_unique<TDM>(ExePath, [this](const QString &message) { Log(message); });
    DM = ApplicationDM().get();
    BindDataSources(*DM);
    // A module that cannot load its parameters still exists with its built-in list: the error
    // is shown and start-up goes on to connect.
    Guarded([] { DM->DataModuleCreate(); })();
    if (OnDataModuleCreated)
        OnDataModuleCreated(*DM);
}

void TFormMain::FormDestroy()
{
    // The timers go off even when the log line fails: the error box that follows runs a loop
    // in which they would otherwise tick on a window whose data module is already gone.
    const auto stopTimers = qScopeGuard([this] {
        TimerUserList->stop();
        TimerNotify->stop();
    });
    Log(ConsoleTexts::LogEnd);
}
