#pragma once
// The console's one window. Its controls come from console/FormMain.ui and keep their component
// names (EditName, DBGrid1, TSMain, ...). Its members live in one file per concern:
//   console/Startup.cpp         start-up and shutdown          console/Settings.cpp  settings, sound choice
//   console/EventLog.cpp        the event log                  console/ProgramLife.*  who builds and ends it
//   console/FormMainView.cpp    construction, non-visual parts, WireEvents (every connect)
//   console/WindowVisibility.cpp close, minimise, tray click, log-off, "Выход"
//   console/AlertState.*        the unread alert's phases (armed, alerting, dismissed)
// Each activity adds its own file to console/ (UserList.cpp, Conversation.cpp, ReadMarking.cpp,
// Announcements.cpp) with its members in its section below and its connects in its block of
// WireEvents.
#include "console/AlertState.h"
#include "platform/SoundPlayer.h"
#include "ui_FormMain.h"

#include <QMainWindow>
#include <QTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QFileDialog;
class QMenu;
class QPushButton;
class QTimer;
class TDM;
class TReplyTemplatesView;
struct TDBGridDrawContext;
class TTrayIcon;

class TFormMain : public QMainWindow, public Ui::FormMain {
    Q_OBJECT
public:
    // Built by TProgramLife, which owns it and the data module it hands over.
    // `exeFileName`: the executable's full path. Tests give a file in a folder of their own,
    // which then holds ZeltaroDB.ini and the client library.
    explicit TFormMain(const QString &exeFileName);
    // Runs FormDestroy (guarded) when FormCreate has run.
    ~TFormMain() override;

    // ---- non-visual parts ---------------------------------------------------------------
    QTimer *TimerUserList = nullptr;    // off, 1000 ms: the first-tick marker of the list refresh
    QTimer *TimerNotify = nullptr;      // off, 60000 ms
    TTrayIcon *TrayIcon = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *D1 = nullptr;              // "Выход"
    // "Выход" on the window itself, shown only while no tray host is there to hold the menu.
    QPushButton *ButtonExit = nullptr;
    QTimer *TimerTrayHost = nullptr;    // 1000 ms: notices a tray host coming or going
    QFileDialog *OpenDialog = nullptr;

    // ---- state ----------------------------------------------------------------------------
private:
    bool FCanClose = false;
public:
    bool NewMessage = false;
    // The unread alert (console/AlertState.h); BShowNotify is its armed phase.
    const TAlertState &Alert() const { return FAlert; }
    bool BShowNotify() const { return FAlert.Armed(); }
    QString PathSound;
    QString HomePath;                   // ends with "/"
    QString ExePath;                    // ends with "/"

    // ---- start-up, log, settings, shutdown (console/Startup, EventLog, Settings) -----------
    // Raise; the caller guards them. A step that raises skips the rest.
    void FormCreate();
    void FormDestroy();
    // Never raises: a failed write is shown once (see console/EventLog.cpp).
    void Log(const QString &ErrorMsg);
    void ButtonSaveClick();
    void ButtonPathSoundClick();

    // ---- user list and unread detection (console/UserList.cpp) -----------------------------
    // Re-queries the list here, keeps the selected user and recomputes NewMessage. Raises.
    // Read marking's refresh: the statement before it has to be in the list it shows.
    void UserRefresh();
    // The tick: the list is read again on the data module's own connection for it, and the
    // window goes on meanwhile; a tick while that reading is under way starts none. The tick
    // goes on when the rows arrive (UserListArrived).
    void TimerUserListTimer();
    // The tick's rows have arrived: the refresh from remembering the selected user on, then the
    // rest of the tick. Its error is the tick's (the same log lines and box).
    void UserListArrived();
    // Draws the rows this administrator has not read in fuchsia; never raises.
    void DBGrid1DrawColumnCell(TDBGridDrawContext &context);
    void Edit1Change();
    void ButtonCopyLoginClick();
    // The selected user's account number: the current row of the list; 0 when the list is closed
    // or empty.
    int SelectedAccount() const;
    // The numbers of the administrators who have read the list's current user ("01 03"), for
    // the grid's column "Прочитали"; empty when nobody has.
    QString ReadersOfCurrentUser() const;
    // Selects the nearest user below (+1) or above (-1) the selected one whom this
    // administrator has not read, and shows that conversation; nothing moves when there is
    // none that way.
    void MoveToUnread(int step);
    // The line above the list while ticks find the server out of reach: since when, and when
    // the list was last brought up to date; gone at the next good tick.
    void ShowOffline(bool offline);

    // ---- conversation and replies (console/Conversation.cpp) -------------------------------
    // Rebuilds the view for the selected user. Raises.
    void MessageRefresh();
    void DBGrid1CellClick();
    void DBGrid1KeyUp(int Key);
    void BitBtnSendClick();

    // ---- read marking and unread alerts (console/ReadMarking.cpp) --------------------------
    // The selected user (All false) or every user (All true) read for this administrator; stops
    // the alert and re-arms the balloon. Raises, and then changes nothing, when the number names
    // no read-flag column or the statement fails.
    void MarkReadMessage(bool All);
    // Each marks, then refreshes the list; a failed marking skips the refresh.
    void ButtonMarkAsReadClick();
    void ButtonMarkAllAsReadClick();
    // Drives the balloon and the tray animation; AClear true dismisses the alert.
    void ShowNotify(bool AClear);
    // The next minute tick with unread messages shows the balloon again (start-up, and read
    // marking after it dismissed the alert).
    void ArmNotify() { FAlert.Arm(); }
    void TimerNotifyTimer();
    // Plays PathSound without waiting; a missing or unplayable file plays nothing, silently.
    void PlayNotify();
    void ButtonPlayClick();

    // ---- the alert chain at a glance (console/AlertChain.cpp) -------------------------------
    QLabel *LabelAlertChain = nullptr;
    QPushButton *ButtonCheckAlert = nullptr;
    // One line per link: the tray, the notification server, the sound, the number.
    QStringList AlertChainLines() const;
    void ShowAlertChain();
    // The sound's and the number's lines judged again, the desktop's kept from the last check.
    void ShowAlertChainSettings();
    // Plays the sound and shows a test balloon now.
    void ButtonCheckAlertClick();
    const TSoundPlayer &SoundPlayer() const { return FSoundPlayer; }

    // ---- reply templates (console/ReplyTemplates.*, ReplyTemplatesView.*) --------------------
    // Beside the reply box and on "Настройки"; read at start-up with the settings.
    TReplyTemplatesView *ReplyTemplates = nullptr;

    // ---- announcements (console/Announcements.cpp) -----------------------------------------
    // Stores the text of MemoNotify once for every user, or for the Android clients only, then
    // has the announcement list read again; raises, the caller guards it. The box is emptied
    // once the list that shows the announcement has arrived (AnnouncementsArrived).
    void ButtonNotifyClick();
    // The announcement list read again has arrived: shown, or its error boxed; the box keeps
    // the text of an announcement whose list failed, or that the administrator has changed
    // meanwhile.
    void AnnouncementsArrived();
    // "Загрузка списка рассылок…" above the list while it is read.
    void ShowAnnouncementsLoading();
    // Once an announcement is stored the button stays off until the box holds another text;
    // then it is live again.
    void AnnouncementTextChanged();
    // "Получателей: N" beside the recipients' choice, counted while the page is on view: "…"
    // until the count arrives (RecipientCountArrived), "?" when it fails.
    void ShowRecipientCount();
    void RecipientCountArrived(std::optional<int> count);

    // ---- window visibility (console/WindowVisibility.cpp) ------------------------------------
    // Whether start-up got as far as routing the minimise event to the window's handler.
    bool MinimizeHandlerInstalled() const { return FMinimizeHandlerInstalled; }
    // Shows the window if put away, puts it away if shown (hidden on a tray, iconified without
    // one); shown, it is restored as the system's restore command does, brought to the front
    // and made the active window.
    void TrayIconClick();
    // The window's own "Выход" shown while no tray host is there, hidden while one is.
    void ShowWayOut();
    // A tray host came or went. Gone, a window put away in its tray would be out of reach: it
    // comes back iconified to the taskbar.
    void TrayHostChanged(bool available);
    // Without a tray host the window asks for the administrator's attention (the taskbar
    // entry flashes, the urgency hint is set) while unread messages wait.
    void AskForAttention();
    // The unread balloon clicked: the alert is dismissed, then as TrayIconClick.
    void TrayIconBalloonClick();
    // Minimised: to the tray.
    void OnMinimizeProc();
    // The close question (close button, Alt+F4, the session's log-off query): yes only after
    // "Выход"; otherwise the window hides.
    void FormCloseQuery(bool &CanClose);
    // The close goes ahead: hidden, and the message loop ends.
    void FormClose();
    // "Выход".
    void D1Click();
    // The session manager's question before a log-off or shut-down; true lets the session end.
    bool SessionEndQuery();
    // The close went ahead ("Выход"): the message loop is told to end, and one not yet running
    // (start-up still waiting in a box) must not be entered.
    bool Closed() const { return FClosed; }

    // ---- the data module (console/Startup.cpp, FormMainView.cpp) ---------------------------
    // The module that start-up puts to use at its data-module step; handed over by the owner
    // before start-up runs, and nothing reaches it before that step.
    void SetDataModule(TDM &dm) { FOfferedDM = &dm; }
    // The module in use, or null while start-up has not reached it.
    TDM *DataModule() const { return FDM; }
    // The grids and the memo let go of the queries and the module is no longer used; done
    // before the data module goes.
    void ReleaseDataModule();

    // ---- seams ----------------------------------------------------------------------------
    // Shows the open-file dialog and gives the confirmed name, or nothing on cancel. Tests
    // replace it so that no modal dialog runs.
    std::function<std::optional<QString>(QFileDialog &)> ExecuteOpenDialog;
    // Called once the data module exists and has loaded its parameters, before it connects
    // (tests shorten the reconnection waits here).
    std::function<void(TDM &)> OnDataModuleCreated;

private:
    // view (console/FormMainView.cpp)
    void BuildNonVisualParts();
    void ApplyWindowFonts();
    void WireEvents();
    void WireKeys();
    void BuildAlertChain();
    QStringList AlertChainHostLines() const;
    QStringList AlertChainSettingLines() const;
    void PressSendWhenConversationShown();
    void ShowAdministratorNumberState();
    void ShowPathSound();
    void ShowAppVersion(const QString &version);
    // window visibility (console/WindowVisibility.cpp)
    void InstallMinimizeHandler();
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Hiding needs a tray to come back from.
    bool CanHideToTray() const;
    // Hidden to the tray, or iconified to the taskbar when there is no tray.
    void PutAway();
    // logic (console/)
    void ReadSettings();
    // One log entry; a failed write is shown once, at once or as a tick's error is
    // (console/EventLog.cpp).
    void WriteLog(const QString &message, bool boxAtOnce);
    void CreateDataModule();
    void BindDataSources(TDM &dm);
    // The refresh of the user list from remembering the selected user on, around `reread`,
    // which brings the rows (false: none newer than those on show, and the walk is skipped).
    void RefreshUserList(const std::function<bool()> &reread);
    // The rest of the tick once its refresh got through.
    void FinishUserListTick();
    // The module in use for an operation that needs the database; raises when start-up
    // stopped before putting one to use.
    TDM &Data() const;

    QString FExeFileName;
    TDM *FOfferedDM = nullptr;
    TDM *FDM = nullptr;
    bool FCreateRan = false;
    bool FMinimizeHandlerInstalled = false;
    // The user whose conversation the view shows (0: none yet), and the user the list keeps
    // selected across a refresh that failed and closed it.
    int FShownAccount = 0;
    std::optional<QTime> FOfflineSince;
    std::optional<QTime> FLastGoodTick;
    int FKeptAccount = 0;
    // Until the list has been shown once, the user to keep is the first one, as start-up's
    // opening of the list selects it.
    bool FUserListShown = false;
    // Start-up's first minute tick waits for the list's first rows (and is skipped when that
    // tick fails, as the rest of a start-up whose tick failed is).
    bool FFirstNotifyTickPending = false;
    // The text of the announcement just stored, until its list arrives.
    std::optional<QString> FPostedAnnouncement;
    // The announcement stored last (in its stored form) and when: the same text again is
    // stored only after a question.
    std::optional<QString> FLastStoredAnnouncement;
    // The tray's and the notification server's lines of the alert chain's last full check.
    QStringList FAlertChainHostLines;
    std::optional<QTime> FAnnouncementStoredAt;
    // A log write failed and its box was shown; the next failures are silent until a write
    // succeeds again.
    bool FLogFailureShown = false;
    TAlertState FAlert;
    bool FClosed = false;
    // The invalid administrator number last logged as turning the alerts off.
    std::optional<QString> FLoggedInvalidNumber;
    std::unique_ptr<QMenu> FPopupMenuOwner;
    // The one sound of the window: a new alert cuts off the one still playing.
    TSoundPlayer FSoundPlayer;
};

// The window, set by TProgramLife before FormCreate runs.
extern TFormMain *FormMain;
// The data module in use, set by start-up when it puts the owner's module to use; cleared by
// TProgramLife, which ends the module before the window.
extern TDM *DM;
