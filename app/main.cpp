// The program entry: the application object, the program's life (window with its start-up,
// data module), the message loop, and the end in reverse order of creation.
#include "app/CommandLine.h"
#include "console/ProgramLife.h"
#include "console/UnitFormMain.h"
#include "console/WindowVisibility.h"
#include "platform/Guard.h"
#include "platform/TerminationSignal.h"
#include "kit/ErrorBox.h"
#include "kit/QuestionBox.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    if (const std::optional<int> status = HandleCommandLine(argc, argv))
        return *status;
    QApplication app(argc, argv);
    // The window hides instead of closing; only the tray's exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallMessageBoxPresenter();
    InstallQuestionBoxPresenter();

    // A session that ends regardless of the window (log-off, kill, Ctrl-C in a terminal) still
    // gets the normal end: data module first, then the window, which logs it. It may come while
    // start-up waits in an error box, before the message loop runs: then the box is closed, the
    // loop is never entered, and the end follows start-up. No later box may hold the end up:
    // errors from then on go to standard error.
    bool endRequested = false;
    InstallTerminationHandler([&endRequested] {
        endRequested = true;
        SetErrorPresenter(nullptr);
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
        // exit, not quit: Qt's quit first asks every window on view to close, and the
        // window refuses until "Выход"; the session's end does not ask.
        QCoreApplication::exit(0);
    });

    TProgramLife life;
    TFormMain &window = life.Start();

    // "Выход" may also come while start-up waits in an error box: exec() would start a new loop
    // that nothing ends.
    const int exitCode = endRequested || window.Visibility().Closed() ? 0 : QApplication::exec();

    life.End();
    return exitCode;
}
