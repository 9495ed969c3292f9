// The conversation with the selected user and the administrator's replies.
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Exception.h"
#include "platform/LocaleFormats.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <exception>

namespace {

const QString LineBreak = QStringLiteral("\r\n");
constexpr int SupportToUser = 1;

// The breaks a message text may carry: CR LF as the console stores them, LF or CR from other
// writers, and the paragraph separator, which the view would take as one too.
const QRegularExpression &TextLineBreaks()
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2029]"));
    return breaks;
}

// The breaks in the reply box's own text: between paragraphs, and the line separator that
// Shift+Enter puts in.
const QRegularExpression &ReplyLineBreaks()
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return breaks;
}

QString MessageLine(TSqlQuery &messages)
{
    const TWallClock date = messages.FieldByName(QStringLiteral("date")).AsDateTime();
    const QString when = FormatDateTime(date.Date, date.Time);
    const QString text = messages.FieldByName(QStringLiteral("text")).AsString();
    if (messages.FieldByName(QStringLiteral("direction")).AsInteger() == SupportToUser)
        return when + QLatin1Char(' ') + messages.FieldByName(QStringLiteral("author")).AsString()
            + QStringLiteral(": ") + text;
    return when + QLatin1Char(' ') + messages.FieldByName(QStringLiteral("service_text")).AsString()
        + QLatin1Char(' ') + text;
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

    QStringList lines;
    qsizetype newLength = 0;
    for (; !messages.Eof(); messages.Next())
        for (const QString &line : MessageLine(messages).split(TextLineBreaks())) {
            lines.append(line);
            newLength += line.size() + LineBreak.size();
        }

    // Only a change of length rewrites the view: an equal one keeps the text, the caret and
    // any selection the administrator made in it.
    if (CrLfLength(*MemoMessage->document()) != newLength) {
        lines.append(QString());
        MemoMessage->setPlainText(lines.join(QLatin1Char('\n')));
    }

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
