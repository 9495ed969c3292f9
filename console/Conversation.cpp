// The conversation with the selected user and the administrator's replies.
#include "console/ConsoleTexts.h"
#include "console/TextNotHeld.h"
#include "console/Conversation.h"
#include "data/UnitDM.h"
#include "platform/DateTimeWriter.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "kit/DBGrid.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <exception>

namespace {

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

// One message as the view shows it: the support's replies with their author, the user's
// messages with the service text; a NULL column is empty.
void AppendMessage(QString &view, const TConversationFields &fields, TDateTimeWriter &dates)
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

} // namespace

TConversation::TConversation(const TWidgets &widgets, const TDataAccess &data, std::function<QString()> author,
                             QObject *parent)
    : QObject(parent), F(widgets), FData(data), FAuthor(std::move(author))
{
    connect(F.DBGrid1, &TDBGrid::CellClicked, this, Guarded([this] { DBGrid1CellClick(); }));
    // The grid reports a held key's repeats as no release: one refresh when it is let go.
    connect(F.DBGrid1, &TDBGrid::KeyReleased, this, Guarded([this](int key) { DBGrid1KeyUp(key); }));
    connect(F.BitBtnSend, &QAbstractButton::clicked, this, Guarded([this] { BitBtnSendClick(); }));
}

int TConversation::SelectedAccount() const
{
    return FData.Module() == nullptr ? 0 : FData.Module()->CurrentAccount();
}

void TConversation::MessageRefresh()
{
    if (FData.Module() == nullptr)
        return;
    TDM &data = *FData.Module();
    data.CloseConversation();

    const int account = SelectedAccount();
    if (account == 0)
        return;
    // Another user's conversation is never left under this one, whatever its length.
    const bool otherUser = account != FShownAccount;

    data.OpenConversation(account);
    const auto close = qScopeGuard([&data] { data.CloseConversation(); });
    TSqlQuery &messages = data.FDQueryMessageList;

    // The view's new text: its lines, each ended by a break.
    QString text;
    const TConversationFields fields = data.ConversationFields();
    // The regional formats are read once for all the dates of the conversation.
    TDateTimeWriter dates;
    FGuard.BeginView(account);
    for (; !messages.Eof(); messages.Next()) {
        AppendMessage(text, fields, dates);
        FGuard.Saw(fields.Date.AsDateTime(), fields.Direction.AsInteger() == SupportToUser);
    }
    // Every break of the new text counts as CR LF, as it does in the view's.
    const qsizetype newLength = text.size() + text.count(u'\n');

    // Only a change of length rewrites the view: an equal one keeps the text, the caret and
    // any selection the administrator made in it.
    if (otherUser || CrLfLength(*F.MemoMessage->document()) != newLength)
        F.MemoMessage->setPlainText(text);
    FShownAccount = account;

    // Once the handler has returned and the view has laid its text out, its last line is
    // brought into sight by the scroll bar; the caret stays where it is.
    QScrollBar *bar = F.MemoMessage->verticalScrollBar();
    QMetaObject::invokeMethod(bar, [bar] { bar->setValue(bar->maximum()); }, Qt::QueuedConnection);
}

void TConversation::BitBtnSendClick()
{
    // The text as typed: the plain-text form would turn no-break spaces into blanks, which the
    // trimming below would then remove.
    const QString reply = F.MemoSend->document()->toRawText();
    if (reply.isEmpty())
        return;
    TDM &data = FData.Data();
    // A reply stored under no user reaches nobody: it stays in the box until one is selected.
    const int account = SelectedAccount();
    if (account == 0)
        throw Exception(ConsoleTexts::NoUserToReplyTo);

    std::exception_ptr sendError;
    bool stored = false;
    try {
        // A reply that another administrator's came before is sent only when this one says so;
        // otherwise the text stays and the refresh below shows what came.
        if (FGuard.MayStore(data, account)) {
            // Stored trimmed, its breaks as CR LF, as the users' applications expect them.
            data.StoreReply(account, FAuthor(), reply);
            stored = true;
        }
    } catch (const ETextNotHeld &error) {
        // Nothing was sent: the box names the characters, the reply stays to be edited.
        sendError = std::make_exception_ptr(TextNotHeldError(error, TNotHeldWhere::Reply));
    } catch (...) {
        sendError = std::current_exception();
    }
    // The view is refreshed whatever the insert did; a failing refresh reports its own error
    // and keeps the reply. A failed insert keeps it too, or it would be lost.
    MessageRefresh();
    if (sendError)
        std::rethrow_exception(sendError);
    if (stored)
        F.MemoSend->clear();
}

void TConversation::DBGrid1CellClick()
{
    MessageRefresh();
}

void TConversation::DBGrid1KeyUp(int)
{
    MessageRefresh();
}

void TConversation::FollowSelection()
{
    if (FShownAccount != 0 && FShownAccount != SelectedAccount())
        MessageRefresh();
}

void TConversation::PressSendWhenConversationShown()
{
    if (F.PageControl->currentWidget() == F.TSMain)
        F.BitBtnSend->click();
}
