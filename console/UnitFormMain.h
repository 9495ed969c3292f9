#pragma once
// The console's one window, and the composition root of its activities. Its controls come from
// console/FormMain.ui (private: each activity is handed the widgets it works on) and keep their
// component names, by which tests find them. Who holds what:
//   TFormMain            console/UnitFormMain.* (construction, wiring, keys, FormCreate,
//                        FormDestroy, the data module's hand-over)
//   TEventLog            console/EventLog.*          Log
//   TSettings            console/Settings.*          ReadSettings, ButtonSaveClick,
//                                                    ButtonPathSoundClick, PathSound
//   TUserList            console/UserList.*          UserRefresh, TimerUserListTimer, NewMessage,
//                                                    DBGrid1DrawColumnCell, Edit1Change,
//                                                    ButtonCopyLoginClick, TimerUserList
//   TConversation        console/Conversation.*      MessageRefresh, DBGrid1CellClick,
//                                                    DBGrid1KeyUp, BitBtnSendClick
//   TReadMarking         console/ReadMarking.*       MarkReadMessage, ButtonMarkAsReadClick,
//                                                    ShowNotify, TimerNotifyTimer, PlayNotify,
//                                                    BShowNotify, TimerNotify
//   TAnnouncements       console/Announcements.*     ButtonNotifyClick
//   TWindowVisibility    console/WindowVisibility.*  TrayIconClick, FormCloseQuery, FormClose,
//                                                    D1Click, FCanClose
//   TAlertChain          console/AlertChain.*        the alert chain on "Настройки"
//   TReplyTemplatesView  console/ReplyTemplatesView.* (its model: ReplyTemplates.*)
//   TWaiting             console/Waiting.*           who waits longest (column and line)
//   TDoubleAnswerGuard   console/DoubleAnswerGuard.* (held by the conversation)
//   TMessageSearch       console/MessageSearch.*     the page "Поиск по сообщениям"
//   TStatistics          console/Statistics.*        the page "Статистика"
// The activities reach one another only through what the window hands them at construction
// (a reference to a narrower activity, or a function): the list asks the conversation to
// refresh through a function, read marking asks the list, nothing asks back.
#include "console/ConsolePaths.h"
#include "console/DataAccess.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class TAlertChain;
class TAnnouncements;
class TConversation;
class TDM;
class TEventLog;
class TReadMarking;
class TReplyTemplatesView;
class TSettings;
class TDesktopIntegration;
class TUserList;
class TWaiting;
class TMessageSearch;
class TStatistics;
class TWindowVisibility;
namespace Ui {
class FormMain;
}

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Built by TProgramLife, which owns it and the data module it hands over.
    // `exeFileName`: the executable's full path. Tests give a file in a folder of their own,
    // which then holds ZeltaroDB.ini and the client library.
    explicit TFormMain(const QString &exeFileName);
    // Runs FormDestroy (guarded) when FormCreate has run.
    ~TFormMain() override;

    // Raise; the caller guards them. A step that raises skips the rest.
    void FormCreate();
    void FormDestroy();

    // ---- the activities ------------------------------------------------------------------
    TEventLog &EventLog() { return *FEventLog; }
    TSettings &Settings() { return *FSettings; }
    TUserList &UserList() { return *FUserList; }
    TConversation &Conversation() { return *FConversation; }
    TReadMarking &ReadMarking() { return *FReadMarking; }
    TAnnouncements &Announcements() { return *FAnnouncements; }
    TWindowVisibility &Visibility() { return *FVisibility; }
    TAlertChain &AlertChain() { return *FAlertChain; }
    TReplyTemplatesView &ReplyTemplates() { return *FReplyTemplates; }
    TWaiting &Waiting() { return *FWaiting; }
    TMessageSearch &MessageSearch() { return *FMessageSearch; }
    TStatistics &Statistics() { return *FStatistics; }
    const TConsolePaths &Paths() const { return FPaths; }
    TConsolePaths &Paths() { return FPaths; }

    // ---- the data module -----------------------------------------------------------------
    // The module that start-up puts to use at its data-module step; handed over by the owner
    // before start-up runs, and nothing reaches it before that step.
    void SetDataModule(TDM &dm) { FOfferedDM = &dm; }
    // The module in use, or null while start-up has not reached it.
    TDM *DataModule() const { return FData.Module(); }
    // The grids and the memo let go of the queries and the module is no longer used; done
    // before the data module goes.
    void ReleaseDataModule();
    // Called once the data module exists and has loaded its parameters, before it connects
    // (tests shorten the reconnection waits here).
    std::function<void(TDM &)> OnDataModuleCreated;

private:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void ApplyWindowFonts();
    void BuildTray();
    void WireKeys();
    void CreateDataModule();
    void BindDataSources(TDM &dm);

    std::unique_ptr<Ui::FormMain> FUi;
    QString FExeFileName;
    TConsolePaths FPaths;
    TDataAccess FData;
    TDM *FOfferedDM = nullptr;
    bool FCreateRan = false;
    // The tray icon, its menu (PopupMenu1) and the notifications.
    TDesktopIntegration *FTrayIcon = nullptr;
    QAction *FD1 = nullptr;
    std::unique_ptr<TEventLog> FEventLog;
    TSettings *FSettings = nullptr;
    TConversation *FConversation = nullptr;
    TUserList *FUserList = nullptr;
    TWindowVisibility *FVisibility = nullptr;
    TReadMarking *FReadMarking = nullptr;
    TAnnouncements *FAnnouncements = nullptr;
    TAlertChain *FAlertChain = nullptr;
    TReplyTemplatesView *FReplyTemplates = nullptr;
    std::unique_ptr<TWaiting> FWaiting;
    TMessageSearch *FMessageSearch = nullptr;
    TStatistics *FStatistics = nullptr;
};

// The window, set by TProgramLife before FormCreate runs.
extern TFormMain *FormMain;
// The data module in use, set by start-up when it puts the owner's module to use; cleared by
// TProgramLife, which ends the module before the window.
extern TDM *DM;
