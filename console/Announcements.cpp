// Mass announcements: one statement copies the text into every recipient's messages, then the
// list of announcements is read again so the new one shows at the top.
#include "console/TextNotHeld.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"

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
        data.PostAnnouncement(text, RGNotifyPostItems->checkedId() == 1);
    } catch (const ETextNotHeld &error) {
        // Stored for nobody: the box names the characters, the text stays to be edited.
        throw TextNotHeldError(error, TNotHeldWhere::Announcement);
    }
    data.ReopenAnnouncements();
    // Only a list that shows the new announcement clears the box: after a failure the text
    // stays for another attempt.
    MemoNotify->clear();
}
