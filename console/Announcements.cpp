// Mass announcements: one statement copies the text into every recipient's messages, then the
// list of announcements is read again so the new one shows at the top.
#include "console/TextNotHeld.h"
#include "console/UnitFormMain.h"
#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"

#include <QScopeGuard>

namespace {

// The box's text as typed: its raw form keeps non-breaking blanks, which the plain form would
// turn into ordinary ones.
QString MemoText(const QPlainTextEdit &memo)
{
    return memo.document()->toRawText();
}

} // namespace

void TFormMain::ButtonNotifyClick()
{
    const QString text = MemoText(*MemoNotify);
    if (text.isEmpty())
        return;
    // A start-up that stopped before making the data module leaves nothing to send through.
    TDM &data = Data();

    try {
        // Whatever the announcement did, the count shows what the next one would reach.
        const auto recount = qScopeGuard([this] { ShowRecipientCount(); });
        data.PostAnnouncement(text, RGNotifyPostItems->checkedId() == 1);
    } catch (const ETextNotHeld &error) {
        // Stored for nobody: the box names the characters, the text stays to be edited.
        throw TextNotHeldError(error, TNotHeldWhere::Announcement);
    }
    FPostedAnnouncement = text;
    data.FetchAnnouncements();
    ShowAnnouncementsLoading();
}

void TFormMain::AnnouncementsArrived()
{
    if (FDM == nullptr)
        return;
    try {
        FDM->TakeAnnouncements();
    } catch (...) {
        // The text stays for another attempt.
        FPostedAnnouncement.reset();
        ShowAnnouncementsLoading();
        throw;
    }
    ShowAnnouncementsLoading();
    // Only a list that shows the new announcement clears the box, and only of that text: the
    // administrator may have begun the next one while the list was read.
    if (FPostedAnnouncement && MemoText(*MemoNotify) == *FPostedAnnouncement)
        MemoNotify->clear();
    FPostedAnnouncement.reset();
}

void TFormMain::ShowAnnouncementsLoading()
{
    const bool loading = FDM != nullptr && FDM->AnnouncementsFetching();
    LabelNotifyLoading->setText(ConsoleTexts::AnnouncementsLoading);
    LabelNotifyLoading->setVisible(loading);
}

void TFormMain::ShowRecipientCount()
{
    // The number an administrator needs before pressing the button: an announcement reaches
    // every one of them and cannot be taken back. A failed count has been logged by the data
    // module; it shows as unknown rather than as a box over the page.
    // Counted for the administrator who looks at the page: a choice made elsewhere, or while
    // the server is away and nobody looks, costs no statement.
    if (PageControl->currentWidget() != TabSheet2)
        return;
    QString count = QStringLiteral("?");
    if (FDM != nullptr) {
        try {
            count = QString::number(FDM->CountRecipients(RGNotifyPostItems->checkedId() == 1));
        } catch (const EDatabaseError &) {
        }
    }
    LabelRecipientCount->setText(ConsoleTexts::RecipientCount.arg(count));
}
