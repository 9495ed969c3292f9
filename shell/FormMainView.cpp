// The view side of the main window: the parts the form description cannot hold (timers, tray,
// dialog, fonts, grid columns), the binding of control events to the console's handlers, and
// the window's own rules.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "shell/TrayIcon.h"
#include "shell/TrayImages.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTimer>

namespace {

const QString TahomaFile = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
const QString ExitText = QStringLiteral("Выход");

// Tahoma where the system has it (a metric-compatible copy ships with Wine's fonts), so the
// controls keep the sizes the window was laid out for; else the system's own sans.
QFont WindowFont(int pointSize)
{
    static const QString family = [] {
        if (!QFile::exists(TahomaFile))
            return QString();
        const int id = QFontDatabase::addApplicationFont(TahomaFile);
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(family);
    font.setPointSize(pointSize);
    return font;
}

// Breaks a caption between words so that each line fits `width`; a tool button draws the
// lines one under another.
QString WrapCaption(const QString &caption, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

// A tool button ignores Enter; the window's picture buttons take it when focused, as its
// push buttons do (autoDefault), so a focused "Отправить" is never passed over by the keyboard.
class TEnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        static_cast<QAbstractButton *>(watched)->click();
        return true;
    }
};

} // namespace

TFormMain::TFormMain(const QString &exeFileName, QWidget *parent)
    : QMainWindow(parent), FExeFileName(exeFileName.isEmpty() ? ExecutableFileName() : exeFileName)
{
    setupUi(this);
    ApplyWindowFonts();
    setWindowIcon(ApplicationIcon());

    // Only the size of the stored bounds counts; the window system places the window.
    resize(862, 612);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({233, 626});

    BitBtnSend->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    auto *enterPresses = new TEnterPressesButton(this);
    BitBtnSend->installEventFilter(enterPresses);
    ButtonNotify->installEventFilter(enterPresses);
    ButtonNotify->setText(WrapCaption(ButtonNotify->text(), ButtonNotify->fontMetrics(),
                                      ButtonNotify->minimumWidth() - 8));
    RGNotifyPostItems->setId(RGNotifyPostAll, 0);
    RGNotifyPostItems->setId(RGNotifyPostAndroid, 1);

    DBGrid1->SetColumns({
        {QStringLiteral("account_id"), QStringLiteral("ЛС"), 32},
        {QStringLiteral("login"), QStringLiteral("Логин"), 50},
        {QStringLiteral("date_last_write"), QStringLiteral("Дата сообщения"), 147},
        {QStringLiteral("date_last_read"), QStringLiteral("Дата последнего чтения"), -1},
    });
    DBGrid2->SetColumns({{QStringLiteral("date"), QString(), 204}});
    DBMemo1->SetDataField(QStringLiteral("text"));

    BuildNonVisualParts();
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

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    D1 = PopupMenu1->addAction(ExitText);
    D1->setObjectName(QStringLiteral("D1"));

    TrayIcon = new TTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->SetIcons(TrayImages());
    TrayIcon->SetHint(ApplicationTitle());
    TrayIcon->SetPopupMenu(PopupMenu1);
    TrayIcon->SetVisible(true);

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(ConsoleTexts::SoundDefaultSuffix);
    ExecuteOpenDialog = [](QFileDialog &dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
}

void TFormMain::WireEvents()
{
    // Handlers are guarded where they are connected, so an error ends the handler, shows its
    // box and never reaches the event loop.
    connect(ButtonSave, &QAbstractButton::clicked, this, Guarded([this](bool) { ButtonSaveClick(); }));
    connect(ButtonPathSound, &QAbstractButton::clicked, this, Guarded([this](bool) { ButtonPathSoundClick(); }));

    // A main window has no default button: Enter in the two controls that do not use it
    // themselves presses "Отправить" while the conversation is on view.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { PressSendWhenConversationShown(); });
    connect(DBGrid1, &TDBGrid::EnterPressed, this, [this] { PressSendWhenConversationShown(); });

    connect(EditNumber, &QLineEdit::textChanged, this, [this] { ShowAdministratorNumberState(); });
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
}

void TFormMain::ShowPathSound()
{
    LabelPathSound->setText(PathSound);
    LabelPathSound->adjustSize();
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
}

void TFormMain::UnbindDataSources()
{
    DBGrid1->SetDataSource(nullptr);
    DBGrid2->SetDataSource(nullptr);
    DBMemo1->SetDataSource(nullptr);
}
