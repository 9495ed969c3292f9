#pragma once
// The program's life in one place: the window is built and set as FormMain, its start-up runs
// under the guard and it is shown; at the end the grids let go of the queries, the data module
// goes, and only then the window (whose own end logs it). The program entry and the tests both
// go through here, so no step can be skipped and no handler meets a half-built or
// half-destroyed pair.
#include <QString>
#include <memory>

class TDM;
class TFormMain;

class TProgramLife {
public:
    // `exeFileName`: the executable's full path, empty for the running one (see TFormMain).
    explicit TProgramLife(const QString &exeFileName = QString());
    // Ends the program's life if End has not yet run.
    ~TProgramLife();
    TProgramLife(const TProgramLife &) = delete;
    TProgramLife &operator=(const TProgramLife &) = delete;

    // The window, built and set as FormMain; its start-up has not run. Tests set its seams here.
    TFormMain &Window();
    // Start-up under the guard (a failed step has shown its box), then the window is shown all
    // the same, on the page where start-up stopped.
    TFormMain &Start();
    // Unbinds the grids and the memo, destroys DM, then the window. Runs once; later calls do
    // nothing.
    void End();

    // Start-up's data module, owned here from now on and set as DM; a module made by an earlier
    // start-up goes first.
    TDM &CreateDM(const QString &exePath);

private:
    void ReleaseDM();

    QString FExeFileName;
    std::unique_ptr<TFormMain> FWindow;
    std::unique_ptr<TDM> FDM;
};
