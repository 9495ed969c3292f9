#include "console/ProgramLife.h"

#include "console/EventLog.h"
#include "console/UnitFormMain.h"
#include "console/WindowVisibility.h"
#include "data/UnitDM.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

TFormMain *FormMain = nullptr;
TDM *DM = nullptr;

TProgramLife::TProgramLife(const QString &exeFileName)
    : FExeFileName(exeFileName.isEmpty() ? ExecutableFileName() : exeFileName)
{
}

TProgramLife::~TProgramLife()
{
    End();
}

TFormMain &TProgramLife::Window()
{
    if (!FWindow) {
        FWindow = std::make_unique<TFormMain>(FExeFileName);
        FormMain = FWindow.get();
        TFormMain *window = FWindow.get();
        // The module's errors go to the window's event log.
        FDM = std::make_unique<TDM>(ExtractFilePath(FExeFileName),
                                    [window](const QString &message) { window->EventLog().Log(message); });
        FWindow->SetDataModule(*FDM);
    }
    return *FWindow;
}

TFormMain &TProgramLife::Start()
{
    TFormMain &window = Window();
    Guarded([&window] { window.FormCreate(); })();
    // "Выход" chosen from the tray while start-up waited in a box: the program is ending.
    if (!window.Visibility().Closed())
        window.show();
    return window;
}

void TProgramLife::End()
{
    if (FWindow)
        FWindow->ReleaseDataModule();
    DM = nullptr;
    FDM.reset();
    // The window's end logs "Завершение" through FormDestroy, after the data module is gone.
    FWindow.reset();
    FormMain = nullptr;
}
