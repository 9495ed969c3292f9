#pragma once
// The console's one window. Its controls come from shell/FormMain.ui and keep their component
// names (EditName, DBGrid1, TSMain, ...); its logic lives in console/, one file per activity,
// its view (building, wiring, window rules) in shell/.
#include "ui_FormMain.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QFileDialog;
class QMenu;
class QTimer;
class TDM;
class TTrayIcon;

class TFormMain : public QMainWindow, public Ui::FormMain {
    Q_OBJECT
public:
    // `exeFileName`: the executable's full path, empty for the running one. Tests give a file
    // in a folder of their own, which then holds ZeltaroDB.ini and the client library.
    explicit TFormMain(const QString &exeFileName = QString(), QWidget *parent = nullptr);
    // Runs FormDestroy (guarded) when FormCreate has run.
    ~TFormMain() override;

    // ---- non-visual parts ---------------------------------------------------------------
    QTimer *TimerUserList = nullptr;    // off, 1000 ms: the first-tick marker of the list refresh
    QTimer *TimerNotify = nullptr;      // off, 60000 ms
    TTrayIcon *TrayIcon = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *D1 = nullptr;              // "Выход"
    QFileDialog *OpenDialog = nullptr;

    // ---- state ----------------------------------------------------------------------------
private:
    bool FCanClose = false;
public:
    bool NewMessage = false;
    bool BShowNotify = false;
    QString PathSound;
    QString HomePath;                   // ends with "/"
    QString ExePath;                    // ends with "/"

    // ---- start-up, log, settings, shutdown ------------------------------------------------
    // Raises; the caller guards it. A step that raises skips the rest.
    void FormCreate();
    void FormDestroy();
    void Log(const QString &ErrorMsg);
    void ButtonSaveClick();
    void ButtonPathSoundClick();

    // ---- data binding ---------------------------------------------------------------------
    void BindDataSources(TDM &dm);
    // The grids and the memo let go of the queries; done before the data module goes.
    void UnbindDataSources();

    // ---- seams ----------------------------------------------------------------------------
    // Shows the open-file dialog and gives the confirmed file, or nothing on cancel. Tests
    // replace it so that no modal dialog runs.
    std::function<std::optional<QString>(QFileDialog &)> ExecuteOpenDialog;
    // Called once the data module exists and has loaded its parameters, before it connects
    // (tests shorten the reconnection waits here).
    std::function<void(TDM &)> OnDataModuleCreated;

    const QString &ExeFileName() const { return FExeFileName; }
    // Whether start-up got as far as routing the minimise event to the window's handler.
    bool MinimizeHandlerInstalled() const { return FMinimizeHandlerInstalled; }

private:
    // view (shell/)
    void BuildNonVisualParts();
    void ApplyWindowFonts();
    void WireEvents();
    void PressSendWhenConversationShown();
    void ShowAdministratorNumberState();
    void ShowPathSound();
    void ShowAppVersion(const QString &version);
    // logic (console/)
    void ReadSettings();
    void CreateDataModule();

    QString FExeFileName;
    bool FCreateRan = false;
    bool FMinimizeHandlerInstalled = false;
};

// The window, set by the program entry before FormCreate runs.
extern TFormMain *FormMain;
// The data module, created by start-up and owned by the application until ReleaseDM.
extern TDM *DM;
// The end of the program's data side: FormMain's grids and memo are unbound, then DM is
// destroyed. Runs before the window is destroyed.
void ReleaseDM();
