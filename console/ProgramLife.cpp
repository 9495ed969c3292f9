#include "console/ProgramLife.h"

#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Guard.h"

TFormMain *FormMain = nullptr;
TDM *DM = nullptr;

TProgramLife::TProgramLife(const QString &exeFileName) : FExeFileName(exeFileName) {}

TProgramLife::~TProgramLife()
{
    End();
}

TFormMain &TProgramLife::Window()
{
    if (!FWindow) {
        FWindow = std::make_unique<TFormMain>(*this, FExeFileName);
        // The data module made during start-up reaches the window through the global.
        FormMain = FWindow.get();
    }
    return *FWindow;
}

TFormMain &TProgramLife::Start()
{
    TFormMain &window = Window();
    Guarded([&window] { window.FormCreate(); })();
    window.show();
    return window;
}

void TProgramLife::End()
{
    ReleaseDM();
    // The window's end logs "Завершение" through FormDestroy, after the data module is gone.
    FWindow.reset();
    FormMain = nullptr;
}

TDM &TProgramLife::CreateDM(const QString &exePath)
{
    ReleaseDM();
    TFormMain &window = Window();
    FDM = std::make_unique<TDM>(exePath, [&window](const QString &message) { window.Log(message); });
    DM = FDM.get();
    window.BindDataSources(*FDM);
    return *FDM;
}

void TProgramLife::ReleaseDM()
{
    if (FWindow)
        FWindow->UnbindDataSources();
    DM = nullptr;
    FDM.reset();
}
