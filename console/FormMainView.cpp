// The view side of the main window: the parts the form description cannot hold (timers, tray,
// dialog, fonts, grid columns) and the binding of control events to the console's handlers.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/ReplyTemplatesView.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "kit/EnterKeyFilter.h"
#include "kit/TrayIcon.h"
#include "kit/TrayImages.h"
#include "kit/WindowFont.h"
#include "kit/WrapCaption.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QSessionManager>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

namespace {

// The name under which the user list's timer reports its own part of the tick: the request
// for a reading. The tick's outcome is reported under the timer's name when the rows arrive.
const char UserListRequestTick = 0;

const QString ExitText = QStringLiteral("Выход");
constexpr int SplitterMinSize = 30;
}

TFormMain::TFormMain(const QString &exeFileName)
    : FExeFileName(exeFileName)
{
    setupUi(this);
    ApplyWindowFonts();
    setWindowIcon(ApplicationIcon());

    // Only the size of the stored bounds counts; the window system places the window.
    resize(862, 612);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({233, 626});
    // The controls do not hold the window open: it can be made as small as the user likes,
    // the rest being cut off, and the splitter moves until 30 pixels of either side are left,
    // as the desktop's splitters do.
    Panel1->setMinimumWidth(SplitterMinSize);
    Panel2->setMinimumWidth(SplitterMinSize);

    BitBtnSend->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // The picture buttons take Enter when focused, as the push buttons do (autoDefault), so a
    // focused "Отправить" is never passed over by the keyboard.
    auto *enterClicks = new TEnterKeyFilter([](QObject *button) { static_cast<QAbstractButton *>(button)->click(); }, this);
    BitBtnSend->installEventFilter(enterClicks);
    ButtonNotify->installEventFilter(enterClicks);
    ButtonNotify->setText(WrapCaption(ButtonNotify->text(), ButtonNotify->fontMetrics(),
                                      ButtonNotify->minimumWidth() - 8));
    RGNotifyPostItems->setId(RGNotifyPostAll, 0);
    RGNotifyPostItems->setId(RGNotifyPostAndroid, 1);

    DBGrid1->SetColumns({
        {DMColumns::UserAccount, QStringLiteral("ЛС"), 32},
        {DMColumns::UserLogin, QStringLiteral("Логин"), 50},
        {DMColumns::UserLastWrite, QStringLiteral("Дата сообщения"), 147},
        {DMColumns::UserLastRead, QStringLiteral("Дата последнего чтения"), -1},
        // Who on the team has read each user, from the three flags the list already fetches.
        {QString(), QStringLiteral("Прочитали"), 70, [this](TSqlQuery &) { return ReadersOfCurrentUser(); }},
    });
    DBGrid2->SetColumns({{DMColumns::AnnouncementDate, QString(), 204}});
    DBMemo1->SetDataField(DMColumns::AnnouncementText);

    BuildNonVisualParts();
    BuildAlertChain();
    ReplyTemplates = new TReplyTemplatesView(
        {.Window = this, .ReplyBox = MemoSend, .ReplyBar = Panel3Layout, .ReplyBarIndex = 1,
         .SettingsPage = TabSheet3, .EditorPlace = QRect(3, 262, 600, 300),
         .ReplyBoxOnView = [this] { return PageControl->currentWidget() == TSMain; },
         .Log = [this](const QString &message) { Log(message); }},
        this);
    WireEvents();
    ShowAdministratorNumberState();
}

TFormMain::~TFormMain()
{
    // A window whose start-up never ran (a half-built test object) has no log to write to.
    if (FCreateRan)
        Guarded([this] { FormDestroy(); })();
    // Inside the class, FormMain names the form description; the global is ::FormMain.
    if (::FormMain == this)
        ::FormMain = nullptr;
}

void TFormMain::ApplyWindowFonts()
{
    setFont(WindowFont(8));
    MemoMessage->setFont(WindowFont(10));
}

void TFormMain::BuildNonVisualParts()
{
    TimerUserList = new QTimer(this);
    TimerUserList->setObjectName(QStringLiteral("TimerUserList"));
    TimerUserList->setInterval(1000);

    TimerNotify = new QTimer(this);
    TimerNotify->setObjectName(QStringLiteral("TimerNotify"));
    TimerNotify->setInterval(60000);

    // Without a parent: a menu belonging to the window would be blocked with it while a box
    // or dialog modal to the window is open, and "Выход" must stay reachable then.
    FPopupMenuOwner = std::make_unique<QMenu>();
    PopupMenu1 = FPopupMenuOwner.get();
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    D1 = PopupMenu1->addAction(ExitText);
    D1->setObjectName(QStringLiteral("D1"));

    // Without a tray the menu above is out of reach: the same "Выход" beside the page tabs.
    ButtonExit = new QPushButton(ExitText, PageControl);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    PageControl->setCornerWidget(ButtonExit, Qt::TopRightCorner);
    ButtonExit->hide();
    TimerTrayHost = new QTimer(this);
    TimerTrayHost->setObjectName(QStringLiteral("TimerTrayHost"));
    TimerTrayHost->setInterval(1000);

    TrayIcon = new TTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->SetIcons(TrayImages());
    TrayIcon->SetHint(ApplicationTitle());
    TrayIcon->SetPopupMenu(PopupMenu1);
    TrayIcon->SetBalloonActionLabel(ConsoleTexts::UnreadBalloonAction);
    TrayIcon->SetVisible(true);

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Any name the administrator confirms is taken, not only an existing file.
    OpenDialog->setFileMode(QFileDialog::AnyFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(ConsoleTexts::SoundDefaultSuffix);
    // Modal to the window only: the tray and its menu stay usable while it is open.
    OpenDialog->setWindowModality(Qt::WindowModal);
    ExecuteOpenDialog = [](QFileDialog &dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
}

void TFormMain::WireEvents()
{
    // Handlers are guarded where they are connected, so an error ends the handler, shows its
    // box and never reaches the event loop: Guarded(...) for controls, ConnectTick(...) for
    // timers (a failing tick never opens a second box).

    // ---- settings ----
    // Save writes what the boxes hold: until start-up has read the stored settings into them,
    // that would be the form's samples over the administrator's name, number and sound.
    ButtonSave->setEnabled(false);
    connect(ButtonSave, &QAbstractButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
    connect(ButtonPathSound, &QAbstractButton::clicked, this, Guarded([this] { ButtonPathSoundClick(); }));
    connect(EditNumber, &QLineEdit::textChanged, this, [this] {
        ShowAdministratorNumberState();
        ShowAlertChainSettings();
    });

    // ---- the conversation page's default button ----
    // A main window has none: Enter in the controls that do not use it themselves (the search
    // box, the user grid, the page control's tab strip) presses "Отправить" while the
    // conversation is on view.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { PressSendWhenConversationShown(); });
    connect(DBGrid1, &TDBGrid::EnterPressed, this, [this] { PressSendWhenConversationShown(); });
    PageControl->tabBar()->installEventFilter(
        new TEnterKeyFilter([this](QObject *) { PressSendWhenConversationShown(); }, this));

    // ---- user list ----
    // The tick only starts a reading; whether it got through is known when the rows arrive,
    // and that is where the tick's error and its success are reported (BindDataSources).
    ConnectTick(TimerUserList, this, [this] { TimerUserListTimer(); }, &UserListRequestTick);
    DBGrid1->OnDrawColumnCell = [this](TDBGridDrawContext &context) { DBGrid1DrawColumnCell(context); };
    connect(Edit1, &QLineEdit::textChanged, this, Guarded([this] { Edit1Change(); }));
    connect(ButtonCopyLogin, &QAbstractButton::clicked, this, Guarded([this] { ButtonCopyLoginClick(); }));

    // ---- conversation ----
    connect(DBGrid1, &TDBGrid::CellClicked, this, Guarded([this] { DBGrid1CellClick(); }));
    // The grid reports a held key's repeats as no release: one refresh when it is let go.
    connect(DBGrid1, &TDBGrid::KeyReleased, this, Guarded([this](int key) { DBGrid1KeyUp(key); }));
    connect(BitBtnSend, &QAbstractButton::clicked, this, Guarded([this] { BitBtnSendClick(); }));

    // ---- read marking and alerts ----
    connect(ButtonMarkAsRead, &QAbstractButton::clicked, this, Guarded([this] { ButtonMarkAsReadClick(); }));
    connect(ButtonMarkAllAsRead, &QAbstractButton::clicked, this, Guarded([this] { ButtonMarkAllAsReadClick(); }));
    connect(ButtonPlay, &QAbstractButton::clicked, this, Guarded([this] { ButtonPlayClick(); }));
    ConnectTick(TimerNotify, this, [this] { TimerNotifyTimer(); });

    // ---- announcements ----
    connect(ButtonNotify, &QAbstractButton::clicked, this, Guarded([this] { ButtonNotifyClick(); }));
    connect(MemoNotify, &QPlainTextEdit::textChanged, this, [this] { AnnouncementTextChanged(); });
    connect(RGNotifyPostItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            ShowRecipientCount();
    });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (PageControl->currentWidget() == TabSheet2)
            ShowRecipientCount();
    });

    // ---- the alert chain ----
    connect(ButtonCheckAlert, &QAbstractButton::clicked, this, Guarded([this] { ButtonCheckAlertClick(); }));
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (PageControl->currentWidget() == TabSheet3)
            ShowAlertChain();
    });

    // ---- keyboard first ----
    WireKeys();

    // ---- window visibility ----
    connect(TrayIcon, &TTrayIcon::Click, this, Guarded([this] { TrayIconClick(); }));
    connect(TrayIcon, &TTrayIcon::BalloonClick, this, Guarded([this] { TrayIconBalloonClick(); }));
    connect(D1, &QAction::triggered, this, Guarded([this] { D1Click(); }));
    connect(ButtonExit, &QAbstractButton::clicked, this, Guarded([this] { D1Click(); }));
    connect(TimerTrayHost, &QTimer::timeout, this, [this] { ShowWayOut(); });
    connect(TrayIcon, &TTrayIcon::HostChanged, this, Guarded([this](bool available) { TrayHostChanged(available); }));
    TimerTrayHost->start();
    ShowWayOut();
    // Effective only under an X11 session manager; elsewhere the session ends the program
    // with SIGTERM, which takes the normal end (see the program entry).
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!SessionEndQuery() && manager.allowsInteraction())
            manager.cancel();
    });
}

void TFormMain::WireKeys()
{
    const auto key = [this](const QKeySequence &sequence, QWidget *where, Qt::ShortcutContext context,
                            const std::function<void()> &action) {
        auto *shortcut = new QShortcut(sequence, where, nullptr, nullptr, context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto window = Qt::WindowShortcut;
    key(QKeySequence(Qt::CTRL | Qt::Key_F), this, window, [this] {
        PageControl->setCurrentWidget(TSMain);
        Edit1->setFocus(Qt::ShortcutFocusReason);
        Edit1->selectAll();
    });
    // Esc empties the box and leaves the selection alone: emptied as typing does, the search
    // would select the first user under a conversation still showing the one chosen.
    key(QKeySequence(Qt::Key_Escape), Edit1, Qt::WidgetShortcut, [this] {
        const QSignalBlocker quiet(Edit1);
        Edit1->clear();
    });
    // Enter in the reply box starts a new line; with Ctrl it sends.
    for (const int enter : {Qt::Key_Return, Qt::Key_Enter})
        key(QKeySequence(Qt::CTRL | enter), MemoSend, Qt::WidgetShortcut, [this] { BitBtnSend->click(); });
    key(QKeySequence(Qt::Key_F5), this, window, Guarded([this] {
        TimerUserListTimer();
        MessageRefresh();
    }));
    key(QKeySequence(Qt::CTRL | Qt::Key_Down), this, window, Guarded([this] { MoveToUnread(+1); }));
    key(QKeySequence(Qt::CTRL | Qt::Key_Up), this, window, Guarded([this] { MoveToUnread(-1); }));

    Edit1->setToolTip(ConsoleTexts::SearchKeys);
    BitBtnSend->setToolTip(ConsoleTexts::SendKeys);
    DBGrid1->setToolTip(ConsoleTexts::ListKeys);
}

void TFormMain::PressSendWhenConversationShown()
{
    if (PageControl->currentWidget() == TSMain)
        BitBtnSend->click();
}

void TFormMain::ShowAdministratorNumberState()
{
    const bool valid = ReadFlagColumn(EditNumber->text()).has_value();
    QPalette palette = EditNumber->parentWidget()->palette();
    if (!valid) {
        palette.setColor(QPalette::Base, QColor(255, 200, 200));
        palette.setColor(QPalette::Text, QColor(160, 0, 0));
    }
    EditNumber->setPalette(palette);
    EditNumber->setToolTip(valid ? QString() : ConsoleTexts::InvalidAdminNumber);
    // The settings page is rarely on view: the main page says it too, above the user list.
    if (!valid) {
        QPalette line = LabelAdminNumber->parentWidget()->palette();
        line.setColor(QPalette::WindowText, QColor(160, 0, 0));
        LabelAdminNumber->setPalette(line);
        LabelAdminNumber->setText(ConsoleTexts::AdminNumberAlertsOff);
    }
    LabelAdminNumber->setVisible(!valid);
}

void TFormMain::ShowPathSound()
{
    LabelPathSound->setText(PathSound);
    LabelPathSound->adjustSize();
    ShowAlertChainSettings();
}

void TFormMain::ShowAppVersion(const QString &version)
{
    LabelAppVersion->setText(version);
    LabelAppVersion->adjustSize();
}

void TFormMain::BindDataSources(TDM &dm)
{
    DBGrid1->SetDataSource(&dm.DSUserList);
    DBGrid2->SetDataSource(&dm.DSNotify);
    DBMemo1->SetDataSource(&dm.DSNotify);
    dm.OnUserListArrived = GuardedTick(TimerUserList, [this] { UserListArrived(); });
    dm.OnAnnouncementsArrived = Guarded([this] { AnnouncementsArrived(); });
    dm.OnRecipientCountArrived = [this](std::optional<int> count) { RecipientCountArrived(count); };
}

void TFormMain::ReleaseDataModule()
{
    if (FDM != nullptr) {
        FDM->OnUserListArrived = nullptr;
        FDM->OnAnnouncementsArrived = nullptr;
        FDM->OnRecipientCountArrived = nullptr;
    }
    DBGrid1->SetDataSource(nullptr);
    DBGrid2->SetDataSource(nullptr);
    DBMemo1->SetDataSource(nullptr);
    FDM = nullptr;
    FOfferedDM = nullptr;
}
