// Mass announcements: one statement copies the text into every recipient's messages, then the
// list of announcements is read again so the new one shows at the top.
#include "console/TextNotHeld.h"
#include "console/Announcements.h"
#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"
#include "kit/QuestionBox.h"
#include "platform/Guard.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The box's text as typed: its raw form keeps non-breaking blanks, which the plain form would
// turn into ordinary ones.
QString MemoText(const QPlainTextEdit &memo)
{
    return memo.document()->toRawText();
}

} // namespace

TAnnouncements::TAnnouncements(const TWidgets &widgets, const TDataAccess &data, QObject *parent)
    : QObject(parent), F(widgets), FData(data)
{
    connect(F.ButtonNotify, &QAbstractButton::clicked, this, Guarded([this] { ButtonNotifyClick(); }));
    connect(F.MemoNotify, &QPlainTextEdit::textChanged, this, [this] { AnnouncementTextChanged(); });
    connect(F.RGNotifyPostItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            ShowRecipientCount();
    });
    connect(F.PageControl, &QTabWidget::currentChanged, this, [this] {
        if (F.PageControl->currentWidget() == F.TabSheet2)
            ShowRecipientCount();
    });
}

void TAnnouncements::ButtonNotifyClick()
{
    const QString text = MemoText(*F.MemoNotify);
    if (text.isEmpty())
        return;
    // A start-up that stopped before making the data module leaves nothing to send through.
    TDM &data = FData.Data();
    // Each press stores a copy for every user, and no copy can be taken back: the text stored
    // last goes again only when the administrator says so.
    if (FLastStoredAnnouncement && StoredText(text) == *FLastStoredAnnouncement
        && !AskQuestion(ConsoleTexts::AnnouncementAgainQuestion))
        return;

    try {
        // Whatever the announcement did, the count shows what the next one would reach.
        const auto recount = qScopeGuard([this] { ShowRecipientCount(); });
        data.PostAnnouncement(text, F.RGNotifyPostItems->checkedId() == 1);
    } catch (const ETextNotHeld &error) {
        // Stored for nobody: the box names the characters, the text stays to be edited.
        throw TextNotHeldError(error, TNotHeldWhere::Announcement);
    }
    // Stored: the post is done. The list that shows it may take long to arrive (millions of
    // copies are grouped for it), and a second press meanwhile stored every copy twice; the
    // button stays off until the box holds another text.
    FLastStoredAnnouncement = StoredText(text);
    FAnnouncementStoredAt = QTime::currentTime();
    F.ButtonNotify->setEnabled(false);
    FPostedAnnouncement = text;
    data.FetchAnnouncements();
    ShowAnnouncementsLoading();
}

void TAnnouncements::AnnouncementTextChanged()
{
    if (F.ButtonNotify->isEnabled())
        return;
    if (FLastStoredAnnouncement && StoredText(MemoText(*F.MemoNotify)) == *FLastStoredAnnouncement)
        return;
    F.ButtonNotify->setEnabled(true);
    ShowAnnouncementsLoading();
}

void TAnnouncements::AnnouncementsArrived(const TListReading &reading)
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return;
    try {
        dm->ShowAnnouncements(reading);
    } catch (...) {
        // The text stays for another attempt.
        FPostedAnnouncement.reset();
        ShowAnnouncementsLoading();
        throw;
    }
    ShowAnnouncementsLoading();
    // Only a list that shows the new announcement clears the box, and only of that text: the
    // administrator may have begun the next one while the list was read.
    if (FPostedAnnouncement && MemoText(*F.MemoNotify) == *FPostedAnnouncement)
        F.MemoNotify->clear();
    FPostedAnnouncement.reset();
}

void TAnnouncements::ShowAnnouncementsLoading()
{
    const bool loading = FData.Module() != nullptr && FData.Module()->AnnouncementsFetching();
    // The button off after a post needs its reason on the page, the list's arrival or not.
    const bool held = !F.ButtonNotify->isEnabled() && FAnnouncementStoredAt.has_value();
    QString line = held ? ConsoleTexts::AnnouncementStored.arg(FAnnouncementStoredAt->toString(QStringLiteral("HH:mm:ss")))
                        : QString();
    if (loading)
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + ConsoleTexts::AnnouncementsLoading;
    F.LabelNotifyLoading->setText(line);
    F.LabelNotifyLoading->setVisible(loading || held);
}

void TAnnouncements::ShowRecipientCount()
{
    // The number an administrator needs before pressing the button: an announcement reaches
    // every one of them and cannot be taken back. Counted for the administrator who looks at
    // the page: a choice made elsewhere, or while the server is away and nobody looks, costs no
    // statement. Counted on a reader of its own: a users table locked by another writer would
    // otherwise hold the window for as long as the lock.
    if (F.PageControl->currentWidget() != F.TabSheet2)
        return;
    TDM *dm = FData.Module();
    if (dm == nullptr) {
        RecipientCountArrived(std::nullopt);
        return;
    }
    F.LabelRecipientCount->setText(ConsoleTexts::RecipientCount.arg(ConsoleTexts::RecipientCountPending));
    dm->FetchRecipientCount(F.RGNotifyPostItems->checkedId() == 1);
}

void TAnnouncements::RecipientCountArrived(std::optional<int> count)
{
    // A failed count has been logged by the data module; it shows as unknown rather than as a
    // box over the page.
    F.LabelRecipientCount->setText(ConsoleTexts::RecipientCount.arg(count ? QString::number(*count) : QStringLiteral("?")));
}
