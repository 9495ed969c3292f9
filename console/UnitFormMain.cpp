// The window as the composition root: the form, the parts the form description cannot hold
// (tray, its menu, fonts, grid columns), the activities built in an order that lets each be
// handed what it needs, the keys, the order in which start-up puts them to work, and the data
// module's binding.
#include "console/UnitFormMain.h"

#include "console/AlertChain.h"
#include "console/Announcements.h"
#include "console/BusyCursor.h"
#include "console/ConsoleTexts.h"
#include "console/Conversation.h"
#include "console/EventLog.h"
#include "console/MessageSearch.h"
#include "console/ReadMarking.h"
#include "console/ReplyTemplatesView.h"
#include "console/Settings.h"
#include "console/Statistics.h"
#include "console/UserList.h"
#include "console/Waiting.h"
#include "console/WindowVisibility.h"
#include "data/UnitDM.h"
#include "kit/EnterKeyFilter.h"
#include "kit/DesktopIntegration.h"
#include "kit/TrayImages.h"
#include "kit/WindowFont.h"
#include "kit/WrapCaption.h"
#include "platform/Autostart.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "ui_FormMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

namespace {
const QString ExitText = QStringLiteral("Выход");
constexpr int SplitterMinSize = 30;
}

TFormMain::TFormMain(const QString &exeFileName)
    : FUi(std::make_unique<Ui::FormMain>()), FExeFileName(exeFileName)
{
    Ui::FormMain &ui = *FUi;
    ui.setupUi(this);
    ApplyWindowFonts();
    setWindowIcon(ApplicationIcon());

    // Only the size of the stored bounds counts; the window system places the window.
    resize(862, 612);
    ui.Splitter1->setStretchFactor(0, 0);
    ui.Splitter1->setStretchFactor(1, 1);
    ui.Splitter1->setSizes({233, 626});
    // The controls do not hold the window open: it can be made as small as the user likes,
    // the rest being cut off, and the splitter moves until 30 pixels of either side are left,
    // as the desktop's splitters do.
    ui.Panel1->setMinimumWidth(SplitterMinSize);
    ui.Panel2->setMinimumWidth(SplitterMinSize);

    ui.BitBtnSend->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // The picture buttons take Enter when focused, as the push buttons do (autoDefault), so a
    // focused "Отправить" is never passed over by the keyboard.
    auto *enterClicks = new TEnterKeyFilter([](QObject *button) { static_cast<QAbstractButton *>(button)->click(); }, this);
    ui.BitBtnSend->installEventFilter(enterClicks);
    ui.ButtonNotify->installEventFilter(enterClicks);
    ui.ButtonNotify->setText(WrapCaption(ui.ButtonNotify->text(), ui.ButtonNotify->fontMetrics(),
                                         ui.ButtonNotify->minimumWidth() - 8));
    ui.RGNotifyPostItems->setId(ui.RGNotifyPostAll, 0);
    ui.RGNotifyPostItems->setId(ui.RGNotifyPostAndroid, 1);

    ui.DBGrid1->SetColumns({
        {DMColumns::UserAccount, QStringLiteral("ЛС"), 32},
        {DMColumns::UserLogin, QStringLiteral("Логин"), 50},
        {DMColumns::UserLastWrite, QStringLiteral("Дата сообщения"), 147},
        {DMColumns::UserLastRead, QStringLiteral("Дата последнего чтения"), -1},
        // How long each user this administrator has not read has waited.
        {QString(), ConsoleTexts::WaitingColumn, 80, [this](TSqlQuery &) { return FWaiting->WaitingOfCurrentUser(); }},
        // Who on the team has read each user, from the three flags the list already fetches.
        {QString(), QStringLiteral("Прочитали"), 70, [this](TSqlQuery &) { return FUserList->ReadersOfCurrentUser(); }},
    });
    ui.DBGrid2->SetColumns({{DMColumns::AnnouncementDate, QString(), 204}});
    ui.DBMemo1->SetDataField(DMColumns::AnnouncementText);

    BuildTray();

    // The activities, each handed the widgets it works on and what it needs of the others.
    // Handlers are guarded where they are connected (in each activity), so an error ends the
    // handler, shows its box and never reaches the event loop.
    FEventLog = std::make_unique<TEventLog>(FPaths);
    const auto log = [this](const QString &message) { FEventLog->Log(message); };
    FSettings = new TSettings({.Window = this, .EditName = ui.EditName, .EditNumber = ui.EditNumber,
                               .LabelPathSound = ui.LabelPathSound, .LabelAppVersion = ui.LabelAppVersion,
                               .LabelAdminNumber = ui.LabelAdminNumber, .ButtonSave = ui.ButtonSave,
                               .ButtonPathSound = ui.ButtonPathSound},
                              FPaths, log, this);
    FConversation = new TConversation({.MemoMessage = ui.MemoMessage, .MemoSend = ui.MemoSend,
                                       .BitBtnSend = ui.BitBtnSend, .DBGrid1 = ui.DBGrid1,
                                       .PageControl = ui.PageControl, .TSMain = ui.TSMain},
                                      FData, [this] { return FSettings->AdminName(); }, this);
    FWaiting = std::make_unique<TWaiting>(ui.LabelWaiting, FData, [this] { return FSettings->AdminNumber(); });
    FUserList = new TUserList({.Edit1 = ui.Edit1, .DBGrid1 = ui.DBGrid1, .LabelOffline = ui.LabelOffline,
                               .ButtonCopyLogin = ui.ButtonCopyLogin},
                              FData,
                              {.AdminNumber = [this] { return FSettings->AdminNumber(); },
                               .Log = log,
                               .MessageRefresh = [this] { FConversation->MessageRefresh(); },
                               .SelectionMoved = [this] { FConversation->FollowSelection(); },
                               .FirstTickArrived = [this] { FReadMarking->TimerNotifyTimer(); },
                               .Refreshed = [this] { FWaiting->ShowWaiting(); }},
                              this);
    FVisibility = new TWindowVisibility({.Window = *this, .Tray = *FTrayIcon, .D1 = FD1, .PageControl = ui.PageControl,
                                         .NewMessage = [this] { return FUserList->NewMessage; },
                                         .DismissAlert = [this] { FReadMarking->ShowNotify(true); },
                                         .StopTicking = [this] {
                                             FUserList->TimerUserList->stop();
                                             FReadMarking->TimerNotify->stop();
                                         }},
                                        this);
    FReadMarking = new TReadMarking({.ButtonMarkAsRead = ui.ButtonMarkAsRead, .ButtonMarkAllAsRead = ui.ButtonMarkAllAsRead,
                                     .ButtonPlay = ui.ButtonPlay},
                                    FData,
                                    {.UserList = *FUserList, .Settings = *FSettings, .Tray = *FTrayIcon, .Log = *FEventLog,
                                     .AskForAttention = [this] { FVisibility->AskForAttention(); }},
                                    this);
    FAnnouncements = new TAnnouncements({.MemoNotify = ui.MemoNotify, .ButtonNotify = ui.ButtonNotify,
                                         .RGNotifyPostItems = ui.RGNotifyPostItems,
                                         .LabelNotifyLoading = ui.LabelNotifyLoading,
                                         .LabelRecipientCount = ui.LabelRecipientCount,
                                         .PageControl = ui.PageControl, .TabSheet2 = ui.TabSheet2},
                                        FData, this);
    FAlertChain = new TAlertChain({.PageControl = ui.PageControl, .TabSheet3 = ui.TabSheet3, .Settings = *FSettings,
                                   .Tray = *FTrayIcon, .Alert = *FReadMarking},
                                  this);
    FReplyTemplates = new TReplyTemplatesView(
        {.Window = this, .ReplyBox = ui.MemoSend, .ReplyBar = ui.Panel3Layout, .ReplyBarIndex = 1,
         .SettingsPage = ui.TabSheet3, .EditorPlace = QRect(3, 262, 600, 300),
         .ReplyBoxOnView = [this] { return FUi->PageControl->currentWidget() == FUi->TSMain; },
         .Log = log},
        this);

    FMessageSearch = new TMessageSearch({.PageControl = ui.PageControl, .TSMain = ui.TSMain,
                                         .MemoMessage = ui.MemoMessage, .DBGrid1 = ui.DBGrid1},
                                        FData, {.MessageRefresh = [this] { FConversation->MessageRefresh(); }}, this);
    FStatistics = new TStatistics(ui.PageControl, FData, this);

    // A main window has no default button: Enter in the controls that do not use it themselves
    // (the search box, the user grid, the page control's tab strip) presses "Отправить" while
    // the conversation is on view.
    connect(ui.Edit1, &QLineEdit::returnPressed, this, [this] { FConversation->PressSendWhenConversationShown(); });
    connect(ui.DBGrid1, &TDBGrid::EnterPressed, this, [this] { FConversation->PressSendWhenConversationShown(); });
    ui.PageControl->tabBar()->installEventFilter(
        new TEnterKeyFilter([this](QObject *) { FConversation->PressSendWhenConversationShown(); }, this));
    WireKeys();
}

TFormMain::~TFormMain()
{
    // A window whose start-up never ran (a half-built test object) has no log to write to.
    if (FCreateRan)
        Guarded([this] { FormDestroy(); })();
    if (::FormMain == this)
        ::FormMain = nullptr;
}

void TFormMain::ApplyWindowFonts()
{
    setFont(WindowFont(8));
    FUi->MemoMessage->setFont(WindowFont(10));
}

void TFormMain::BuildTray()
{
    FTrayIcon = new TDesktopIntegration(this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    // The tray's own menu: it stays reachable while a box or dialog modal to the window is open.
    QMenu *popupMenu1 = FTrayIcon->Menu();
    popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    FD1 = popupMenu1->addAction(ExitText);
    FD1->setObjectName(QStringLiteral("D1"));
    FTrayIcon->SetIcons(TrayImages());
    FTrayIcon->SetHint(ApplicationTitle());
    FTrayIcon->SetBalloonActionLabel(ConsoleTexts::UnreadBalloonAction);
    FTrayIcon->SetNotificationIcon(ApplicationIcon());
    FTrayIcon->SetVisible(true);
}

void TFormMain::WireKeys()
{
    Ui::FormMain &ui = *FUi;
    const auto key = [this](const QKeySequence &sequence, QWidget *where, Qt::ShortcutContext context,
                            const std::function<void()> &action) {
        auto *shortcut = new QShortcut(sequence, where, nullptr, nullptr, context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto window = Qt::WindowShortcut;
    key(QKeySequence(Qt::CTRL | Qt::Key_F), this, window, [this] {
        FUi->PageControl->setCurrentWidget(FUi->TSMain);
        FUi->Edit1->setFocus(Qt::ShortcutFocusReason);
        FUi->Edit1->selectAll();
    });
    // Esc empties the box and leaves the selection alone: emptied as typing does, the search
    // would select the first user under a conversation still showing the one chosen.
    key(QKeySequence(Qt::Key_Escape), ui.Edit1, Qt::WidgetShortcut, [this] {
        const QSignalBlocker quiet(FUi->Edit1);
        FUi->Edit1->clear();
    });
    // Enter in the reply box starts a new line; with Ctrl it sends.
    for (const int enter : {Qt::Key_Return, Qt::Key_Enter})
        key(QKeySequence(Qt::CTRL | enter), ui.MemoSend, Qt::WidgetShortcut, [this] { FUi->BitBtnSend->click(); });
    key(QKeySequence(Qt::Key_F5), this, window, Guarded([this] {
        FUserList->TimerUserListTimer();
        FConversation->MessageRefresh();
    }));
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this, window, [this] { FMessageSearch->ShowSearch(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Down), this, window, Guarded([this] { FUserList->MoveToUnread(+1); }));
    key(QKeySequence(Qt::CTRL | Qt::Key_Up), this, window, Guarded([this] { FUserList->MoveToUnread(-1); }));

    ui.Edit1->setToolTip(ConsoleTexts::SearchKeys);
    ui.BitBtnSend->setToolTip(ConsoleTexts::SendKeys);
    ui.DBGrid1->setToolTip(ConsoleTexts::ListKeys);
    FMessageSearch->EditMessageSearch->setToolTip(ConsoleTexts::MessageSearchKeys);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    FVisibility->CloseEvent(event);
}

void TFormMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    FVisibility->StateChangeEvent(event);
}

void TFormMain::BindDataSources(TDM &dm)
{
    FUi->DBGrid1->SetDataSource(&dm.DSUserList);
    FUi->DBGrid2->SetDataSource(&dm.DSNotify);
    FUi->DBMemo1->SetDataSource(&dm.DSNotify);
    // The tick's outcome is reported under its timer's name, as a tick's error is.
    connect(&dm.UserListReader(), &TListReader::Arrived, this,
            GuardedTick(FUserList->TimerUserList, [this](const TListReading &reading) { FUserList->UserListArrived(reading); }));
    connect(&dm.AnnouncementReader(), &TListReader::Arrived, this,
            Guarded([this](const TListReading &reading) { FAnnouncements->AnnouncementsArrived(reading); }));
    connect(&dm.RecipientCountReader(), &TListReader::Arrived, this, [this, &dm](const TListReading &reading) {
        FAnnouncements->RecipientCountArrived(dm.RecipientCountOf(reading));
    });
    connect(&dm.StatisticsReader(), &TListReader::Arrived, this,
            [this](const TListReading &reading) { FStatistics->StatisticsArrived(reading); });
    dm.OnMessageSearchArrived = [this](const std::vector<TMessageHit> &hits, const QString &error) {
        FMessageSearch->MessageSearchArrived(hits, error);
    };
}

void TFormMain::ReleaseDataModule()
{
    if (TDM *dm = FData.Module()) {
        for (TListReader *reader : {&dm->UserListReader(), &dm->AnnouncementReader(), &dm->RecipientCountReader(),
                                    &dm->StatisticsReader()})
            disconnect(reader, nullptr, this, nullptr);
        dm->OnMessageSearchArrived = nullptr;
    }
    FUi->DBGrid1->SetDataSource(nullptr);
    FUi->DBGrid2->SetDataSource(nullptr);
    FUi->DBMemo1->SetDataSource(nullptr);
    FData.Use(nullptr);
    FOfferedDM = nullptr;
}

// ---- start-up and shutdown ----------------------------------------------------------------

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
    InstallBusyCursor(FOfferedDM->FDConnection);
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
