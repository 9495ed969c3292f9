// The conversation with the selected user and the administrator's replies.
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/DateTimeWriter.h"
#include "platform/Exception.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <exception>

namespace {

const QString LineBreak = QStringLiteral("\r\n");
constexpr int SupportToUser = 1;

// Appends the message text to the view's text, each of its own lines ended by a break ("\n").
// The breaks a text may carry are CR LF as the console stores them, LF or CR from other writers,
// and the paragraph separator, which the view would take as one too; each becomes one break.
void AppendTextLines(QString &view, const QString &text)
{
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (c != u'\r' && c != u'\n' && c != QChar::ParagraphSeparator)
            continue;
        view += all.mid(start, i - start);
        view += u'\n';
        if (c == u'\r' && i + 1 < all.size() && all.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    view += all.mid(start);
    view += u'\n';
}

// The breaks in the reply box's own text: between paragraphs, and the line separator that
// Shift+Enter puts in.
const QRegularExpression &ReplyLineBreaks()
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return breaks;
}

// The columns of the conversation, found once per refresh.
struct TMessageFields {
    explicit TMessageFields(TSqlQuery &messages)
        : Date(messages.FieldByName(QStringLiteral("date")))
        , Direction(messages.FieldByName(QStringLiteral("direction")))
        , Author(messages.FieldByName(QStringLiteral("author")))
        , Text(messages.FieldByName(QStringLiteral("text")))
        , ServiceText(messages.FieldByName(QStringLiteral("service_text")))
    {
    }
    const TField &Date;
    const TField &Direction;
    const TField &Author;
    const TField &Text;
    const TField &ServiceText;
};

// One message as the view shows it: the support's replies with their author, the user's
// messages with the service text; a NULL column is empty.
void AppendMessage(QString &view, const TMessageFields &fields, TDateTimeWriter &dates)
{
    const TWallClock date = fields.Date.AsDateTime();
    view += dates.DateTime(date.Date, date.Time);
    view += u' ';
    if (fields.Direction.AsInteger() == SupportToUser) {
        view += fields.Author.AsString();
        view += QStringLiteral(": ");
    } else {
        view += fields.ServiceText.AsString();
        view += u' ';
    }
    AppendTextLines(view, fields.Text.AsString());
}

// The length of the view's text as lines each ended by CR LF, the form it was set from: every
// block but the last is one line and its break.
qsizetype CrLfLength(const QTextDocument &document)
{
    return qsizetype(document.characterCount() - 1) + qsizetype(document.blockCount() - 1);
}

// Characters of code 32 or less (blanks, tabs, line breaks, other controls) off both ends.
QString TrimControls(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace

void TFormMain::MessageRefresh()
{
    if (DM == nullptr)
        return;
    TSqlQuery &messages = DM->FDQueryMessageList;
    messages.Close();

    const int account = SelectedAccount();
    if (account == 0)
        return;

    messages.ParamByName(QStringLiteral("account_id")).SetAsInteger(account);
    messages.Open();
    const auto close = qScopeGuard([&messages] { messages.Close(); });

    // The view's new text: its lines, each ended by a break.
    QString text;
    const TMessageFields fields(messages);
    // The regional formats are read once for all the dates of the conversation.
    TDateTimeWriter dates;
    for (; !messages.Eof(); messages.Next())
        AppendMessage(text, fields, dates);
    // Every break of the new text counts as CR LF, as it does in the view's.
    const qsizetype newLength = text.size() + text.count(u'\n');

    // Only a change of length rewrites the view: an equal one keeps the text, the caret and
    // any selection the administrator made in it.
    if (CrLfLength(*MemoMessage->document()) != newLength)
        MemoMessage->setPlainText(text);

    // Once the handler has returned and the view has laid its text out, its last line is
    // brought into sight by the scroll bar; the caret stays where it is.
    QScrollBar *bar = MemoMessage->verticalScrollBar();
    QMetaObject::invokeMethod(bar, [bar] { bar->setValue(bar->maximum()); }, Qt::QueuedConnection);
}

void TFormMain::BitBtnSendClick()
{
    // The text as typed: the plain-text form would turn no-break spaces into blanks, which the
    // trimming below would then remove.
    const QString reply = MemoSend->document()->toRawText();
    if (reply.isEmpty())
        return;
    // A reply stored under no user reaches nobody: it stays in the box until one is selected.
    const int account = SelectedAccount();
    if (account == 0)
        throw Exception(ConsoleTexts::NoUserToReplyTo);
    const QString author = EditName->text();

    TSqlQuery &send = DM->FDQuerySend;
    send.ParamByName(QStringLiteral("account")).SetAsInteger(account);
    send.ParamByName(QStringLiteral("author")).SetAsString(author);
    // Every break the administrator typed is a line break, which the trimming removes at the
    // ends; those inside go out as CR LF, as the users' applications expect them.
    QString text = reply;
    text.replace(ReplyLineBreaks(), QStringLiteral("\n"));
    text = TrimControls(text);
    text.replace(QLatin1Char('\n'), LineBreak);
    send.ParamByName(QStringLiteral("Text")).SetAsString(text);

    std::exception_ptr sendError;
    try {
        send.ExecSQL();
    } catch (...) {
        sendError = std::current_exception();
    }
    // The view is refreshed whatever the insert did; a failing refresh reports its own error
    // and keeps the reply. A failed insert keeps it too, or it would be lost.
    MessageRefresh();
    if (sendError)
        std::rethrow_exception(sendError);
    MemoSend->clear();
}

void TFormMain::DBGrid1CellClick()
{
    MessageRefresh();
}

void TFormMain::DBGrid1KeyUp(int)
{
    MessageRefresh();
}
