// Mass announcements: one statement copies the text into every recipient's messages, then the
// list of announcements is read again so the new one shows at the top.
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Exception.h"

#include <QScopeGuard>

namespace {

// The box's text as typed: its raw form keeps non-breaking blanks, which the plain form would
// turn into ordinary ones; its paragraph and line separators are line breaks.
QString MemoText(const QPlainTextEdit &memo)
{
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Every character of code 32 or below goes from both ends (blanks, line breaks and the other
// control characters); those inside stay.
QString TrimmedAtBothEnds(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// The users' client applications read CR LF between the lines of an announcement, whatever
// break the text arrived with (a pasted text may bring CR LF or a lone CR).
QString WithCrLfBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

} // namespace

void TFormMain::ButtonNotifyClick()
{
    const QString text = MemoText(*MemoNotify);
    if (text.isEmpty())
        return;
    // A start-up that stopped before making the data module leaves nothing to send through.
    if (!DM)
        throw Exception(ConsoleTexts::NoDataModule);

    TSqlQuery &post = DM->FDQueryNotifyPost;
    const bool androidOnly = RGNotifyPostItems->checkedId() == 1;
    if (androidOnly)
        post.AddLine(ConsoleTexts::AndroidRecipientsClause);
    // The statement goes back to its stored lines whatever happens below, so the next
    // announcement reaches whom its own choice says.
    const qsizetype clauseLine = post.SQL().size() - 1;
    auto removeClause = qScopeGuard([&post, androidOnly, clauseLine] {
        if (androidOnly)
            post.RemoveLine(clauseLine);
    });

    post.ParamByName(QStringLiteral("author")).SetAsString(ConsoleTexts::AnnouncementAuthor);
    post.ParamByName(QStringLiteral("Text")).SetAsString(WithCrLfBreaks(TrimmedAtBothEnds(text)));
    post.ExecSQL();

    DM->FDQueryNotify.Close();
    DM->FDQueryNotify.Open();
    // Only a list that shows the new announcement clears the box: after a failure the text
    // stays for another attempt.
    MemoNotify->clear();
}
