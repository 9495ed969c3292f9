#pragma once
// The program's life in one place: the window is built and set as FormMain, the data module is
// built and handed to it, the window's start-up runs under the guard and it is shown; at the
// end the grids let go of the queries, the data module goes, and only then the window (whose
// own end logs it). The program entry and the tests both go through here, so no step can be
// skipped and no handler meets a half-built or half-destroyed pair.
#include <QString>
#include <memory>

class TDM;
class TFormMain;

class TProgramLife {
public:
    // `exeFileName`: the executable's full path, empty for the running one. Tests give a file
    // in a folder of their own, which then holds ZeltaroDB.ini and the client library.
    explicit TProgramLife(const QString &exeFileName = QString());
    // Ends the program's life if End has not yet run.
    ~TProgramLife();
    TProgramLife(const TProgramLife &) = delete;
    TProgramLife &operator=(const TProgramLife &) = delete;

    // The window, built and set as FormMain, with the data module handed to it; its start-up
    // has not run. Tests set its seams here.
    TFormMain &Window();
    // Start-up under the guard (a failed step has shown its box), then the window is shown all
    // the same, on the page where start-up stopped.
    TFormMain &Start();
    // Unbinds the grids and the memo, destroys the data module, then the window. Runs once;
    // later calls do nothing.
    void End();

private:
    QString FExeFileName;
    std::unique_ptr<TFormMain> FWindow;
    // Built with the window (its first phase cannot fail); start-up's data-module step puts it
    // to use, loads its parameters and connects.
    std::unique_ptr<TDM> FDM;
};
