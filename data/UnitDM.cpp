#include "data/UnitDM.h"

#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <map>
#include <tuple>

const QString ClientLibraryFileName = QStringLiteral(ZELTARO_CLIENT_LIBRARY_NAME);
const QString ConnectionFileName = QStringLiteral("ZeltaroDB.ini");

const QString DMColumns::UserAccount = QStringLiteral("account_id");
const QString DMColumns::UserLogin = QStringLiteral("login");
const QString DMColumns::UserLastWrite = QStringLiteral("date_last_write");
const QString DMColumns::UserLastRead = QStringLiteral("date_last_read");
const QString DMColumns::AnnouncementDate = QStringLiteral("date");
const QString DMColumns::AnnouncementText = QStringLiteral("text");

namespace {

// The connection's own list, used whenever the parameter file cannot be loaded.
const QStringList BuiltInParams = {
    QStringLiteral("CharacterSet=cp1251"),
    QStringLiteral("ReadTimeout=1000"),
    QStringLiteral("DriverID=MySQL"),
};

// How long the window's link waits for the server when the connection file names no time-out
// (the library's own wait has no end, and the window cannot be used while it waits). Its
// statements are short: one conversation, one reply, one marking, one count, one announcement
// stored for every user (a second or two at 100 000 users). A server that has said nothing for
// 30 s has stopped answering, and the link is treated as lost: repaired, a read run again, a
// write that may have reached the server reported rather than run again. A connect that the
// server has not greeted in 10 s (the example file's LoginTimeout) reaches no working server;
// with three attempts 3 s apart, a silent server holds the window for 30 + 3 * 10 + 6 = 66 s at
// most, then the box says the link is lost.
const TSqlConnection::TTimeouts WindowTimeouts{10, 30, 30};
// The readers' links take the connect's time-out alone: their big reads may rightly take
// longer than the window's statements, the window does not wait for them, and the end cuts
// them short.
const TSqlConnection::TTimeouts ReaderTimeouts{WindowTimeouts.Login, 0, 0};
// The end stops the readers' statements on the server over a link of its own that waits this
// long at most, whatever the file says: the window's link may be the one a silent server holds,
// the program is ending, and a server that has not answered in 3 s is past helping by waiting.
const TSqlConnection::TTimeouts EndTimeouts{3, 3, 3};
const QStringList TimeoutParams = {QStringLiteral("LoginTimeout"), QStringLiteral("ReadTimeout"),
                                   QStringLiteral("WriteTimeout")};

// The user list's columns of who has read each user, one per administrator number.
const QStringList UserReadFlagColumns = {QStringLiteral("admin01_read"), QStringLiteral("admin02_read"),
                                         QStringLiteral("admin03_read")};

const QString ConnectionErrorPrefix = QStringLiteral("FDConnectionError: ");
const QString ConnectionLostText = QStringLiteral("ConnectionLost!");
const QString UserListErrorPrefix = QStringLiteral("FDQueryUserListError: ");
const QString AnnouncementListErrorPrefix = QStringLiteral("FDQueryNotifyError: ");
const QString MessageListErrorPrefix = QStringLiteral("FDQueryMessageListError: ");
const QString SendErrorPrefix = QStringLiteral("FDQuerySendError: ");
const QString AnnouncementPostErrorPrefix = QStringLiteral("FDQueryNotifyPostError: ");
const QString MarkAsReadErrorPrefix = QStringLiteral("FDQueryMarkAsReadError: ");
const QString RecipientCountErrorPrefix = QStringLiteral("FDQueryRecipientCountError: ");
const QString MessageSearchErrorPrefix = QStringLiteral("FDQueryMessageSearchError: ");
const QString StatisticsErrorPrefix = QStringLiteral("FDQueryStatisticsError: ");

// What the box says of a reply, a marking or an announcement whose link was lost when the
// server may already have stored it; the lost link's own text follows.
const QString WriteOutcomeUnknownText = QStringLiteral(
    "Связь с сервером прервалась, когда он мог уже выполнить запись: неизвестно, сохранена ли она. "
    "Запись не повторена, чтобы не сохранить её дважды; проверьте результат, прежде чем повторить.\n%1");

// Runs a write of the data module; the loss of its outcome is told in the console's words.
template <class TWrite>
void WriteOnce(TWrite &&write)
{
    try {
        write();
    } catch (const EWriteOutcomeUnknown &error) {
        throw EWriteOutcomeUnknown(WriteOutcomeUnknownText.arg(error.Message()), error.ErrorCode());
    }
}

// The statements are kept line by line, trailing blanks included: other parts of the console
// add and remove lines (the recipients clause), so the lines themselves are the contract.
const QStringList UserListSQL = {
    QStringLiteral("SELECT"),
    QStringLiteral("*"),
    QStringLiteral("FROM"),
    QStringLiteral("zeltaro_users"),
    QStringLiteral("ORDER BY"),
    QStringLiteral("date_last_write DESC,"),
    QStringLiteral("login ASC"),
};
// The most rows a first screen of the user list can show: the list's own statement cut there
// is read through its index (ix_users_list) in a few milliseconds, whatever the list's size.
constexpr int FirstScreenRows = 200;

const QStringList AnnouncementListSQL = {
    QStringLiteral("SELECT"),
    QStringLiteral("zeltaro_message.date,"),
    QStringLiteral("zeltaro_message.text,"),
    QStringLiteral("zeltaro_message.masss_message"),
    QStringLiteral("FROM"),
    QStringLiteral("zeltaro_message"),
    QStringLiteral("WHERE"),
    QStringLiteral("zeltaro_message.masss_message = 1"),
    QStringLiteral("GROUP BY"),
    QStringLiteral("zeltaro_message.text"),
    QStringLiteral("ORDER BY"),
    QStringLiteral("zeltaro_message.date DESC"),
};

const QStringList MessageListSQL = {
    QStringLiteral("SELECT"),
    QStringLiteral("zeltaro_message.date,"),
    QStringLiteral("zeltaro_message.direction,"),
    QStringLiteral("zeltaro_message.author,"),
    QStringLiteral("zeltaro_message.text,"),
    QStringLiteral("zeltaro_message.service_text"),
    QStringLiteral("FROM"),
    QStringLiteral("zeltaro_message"),
    QStringLiteral("WHERE"),
    QStringLiteral("zeltaro_message.account_id = :account_id AND"),
    QStringLiteral("masss_message = 0"),
    QStringLiteral("ORDER BY"),
    QStringLiteral("zeltaro_message.date ASC"),
};

const QStringList SendSQL = {
    QStringLiteral("INSERT INTO zeltaro_message "),
    QStringLiteral("(`account_id`,`date`,`read`,`direction`,`author`,`text`) "),
    QStringLiteral("VALUES (:account,NOW(),0,1,:author,:Text)"),
};

const QStringList AnnouncementPostSQL = {
    QStringLiteral("INSERT INTO zeltaro_message "),
    QStringLiteral("(account_id,date,`read`,direction,author,masss_message,text)"),
    QStringLiteral("SELECT "),
    QStringLiteral("account_id, "),
    QStringLiteral("Now() as date_message, "),
    QStringLiteral("0 as `read`, "),
    QStringLiteral("1 as direction, "),
    QStringLiteral(":author as author, "),
    QStringLiteral("1 as masss_message, "),
    QStringLiteral(":Text as text "),
    QStringLiteral("FROM zeltaro_users"),
};

const QString UsersTable = QStringLiteral("zeltaro_users");

// The replies to one user from a second on, newest first: read just before a reply is stored,
// to find one that another administrator stored while this one was writing. The conversation's
// index (account, announcement flag, date) bounds it to the few rows of that user since then,
// and the limit to one more than the view showed of that second.
const QStringList NewerRepliesSQL = {
    QStringLiteral("SELECT author, `date`, `text`"),
    QStringLiteral("FROM zeltaro_message"),
    QStringLiteral("WHERE account_id = :account AND masss_message = 0 AND direction = 1"),
    QStringLiteral("AND `date` >= :since"),
    QStringLiteral("ORDER BY `date` DESC"),
    QStringLiteral("LIMIT :most"),
};

// Every user's conversation messages holding a text, newest first. The pattern is written in
// at each search (MessageSearchStatement); the column's collation decides the case.
const QString SearchPatternPlace = QStringLiteral(":pattern");
const QStringList MessageSearchSQL = {
    QStringLiteral("SELECT m.account_id, u.login, m.`date`, m.direction, m.`text`"),
    QStringLiteral("FROM zeltaro_message AS m"),
    QStringLiteral("LEFT JOIN zeltaro_users AS u ON u.account_id = m.account_id"),
    QStringLiteral("WHERE m.masss_message = 0 AND m.`text` LIKE :pattern ESCAPE '!'"),
    QStringLiteral("ORDER BY m.`date` DESC, m.id DESC"),
    QStringLiteral("LIMIT %1").arg(MessageSearchLimit),
};

// The team's figures over the last days, in one statement of uniform rows (kind, day, label,
// a, b, c), %1 standing for the first day of the period and %2 for its days:
//   today   the server's date, the period's last day, and the period's days (a);
//   day     a day's messages from users (a) and replies (b);
//   wait    one answered wait that began that day: the seconds (a) from the first message of
//           a user's turn to the reply that ended it; a turn is what a user wrote after a
//           reply (or from the period's start) up to the next reply, so that the messages
//           before the period are not read;
//   author  the replies (a) of one author;
//   unread  the users unread by the administrators 01, 02, 03 (a, b, c) now.
// Announcement copies are nobody's conversation and count nowhere.
const QString StatisticsSQL = QStringLiteral(R"(SELECT 'today' AS kind, DATE_FORMAT(CURDATE(), '%Y-%m-%d') AS day, NULL AS label, %2 AS a, 0 AS b, 0 AS c
UNION ALL
SELECT 'day', DATE_FORMAT(DATE(m.`date`), '%Y-%m-%d'), NULL, SUM(IF(m.direction = 1, 0, 1)), SUM(IF(m.direction = 1, 1, 0)), 0
FROM zeltaro_message AS m
WHERE m.masss_message = 0 AND m.`date` >= %1
GROUP BY DATE(m.`date`)
UNION ALL
SELECT 'wait', DATE_FORMAT(DATE(w.start), '%Y-%m-%d'), NULL, TIMESTAMPDIFF(SECOND, w.start, w.reply), 0, 0
FROM (SELECT MIN(IF(t.reply = 1, NULL, t.`date`)) AS start, MIN(IF(t.reply = 1, t.`date`, NULL)) AS reply
      FROM (SELECT m.account_id, m.`date`, IF(m.direction = 1, 1, 0) AS reply,
                   SUM(IF(m.direction = 1, 1, 0)) OVER (PARTITION BY m.account_id ORDER BY m.`date`, m.id)
                     - IF(m.direction = 1, 1, 0) AS turn
            FROM zeltaro_message AS m
            WHERE m.masss_message = 0 AND m.`date` >= %1) AS t
      GROUP BY t.account_id, t.turn) AS w
WHERE w.start IS NOT NULL AND w.reply IS NOT NULL
UNION ALL
SELECT 'author', NULL, m.author, COUNT(*), 0, 0
FROM zeltaro_message AS m
WHERE m.masss_message = 0 AND m.direction = 1 AND m.`date` >= %1
GROUP BY m.author
UNION ALL
SELECT 'unread', NULL, NULL, SUM(IF(COALESCE(u.admin01_read, 0) = 0, 1, 0)),
       SUM(IF(COALESCE(u.admin02_read, 0) = 0, 1, 0)), SUM(IF(COALESCE(u.admin03_read, 0) = 0, 1, 0))
FROM zeltaro_users AS u)");

// Before any date a server stores: a view that showed nothing dated has seen no reply.
const QString BeforeAnyDate = QStringLiteral("1000-01-01 00:00:00");

// The recipients of an announcement, counted over the same table and clause that it is stored
// for.
const QStringList RecipientCountSQL = {
    QStringLiteral("SELECT COUNT(*) AS recipients"),
    QStringLiteral("FROM zeltaro_users"),
};

// Announcements: their author, and the statement line that narrows the recipients to the users
// of the Android client.
const QString AnnouncementAuthor = QStringLiteral("Объявление");
const QString AndroidRecipientsClause = QStringLiteral("WHERE (AndroidPelnix=1 OR AndroidPelnixPro=1)");

const QString ConversationAccountParam = QStringLiteral("account_id");
const QString ReplyAccountParam = QStringLiteral("account");
const QString AuthorParam = QStringLiteral("author");
const QString TextParam = QStringLiteral("Text");

// The marking statement is written out whole on every run rather than kept with parameters:
// its column cannot be a parameter. Only a column that the administrator-number rule gave and
// an integer reach it.
QString MarkAsReadStatement(const QString &column, std::optional<int> account)
{
    QString text = QStringLiteral("UPDATE %1 SET `%2` = 1").arg(UsersTable, column);
    if (account)
        text += QStringLiteral(" WHERE account_id = %1").arg(*account);
    return text;
}

// The announcement list selects columns it does not group by; MySQL 5.7 and 8 refuse that
// under ONLY_FULL_GROUP_BY, which they switch on by default. Only this session is changed.
const QString RelaxGroupBySQL = QStringLiteral(
    "SET SESSION sql_mode = REPLACE(REPLACE(REPLACE(@@SESSION.sql_mode,"
    "'ONLY_FULL_GROUP_BY,',''),',ONLY_FULL_GROUP_BY',''),'ONLY_FULL_GROUP_BY','')");

// The fetchers' connections are set up as the interface connection is (this runs on their
// threads, and so uses nothing of the module).
void RelaxGroupBy(TSqlConnection &connection)
{
    connection.ExecDirect(RelaxGroupBySQL);
}

// The Name=Value lines without those that name `names` (matched as the connection matches
// them: the whole name, without regard to case).
QStringList WithoutParams(QStringList params, const QStringList &names)
{
    params.removeIf([&names](const QString &line) {
        const qsizetype eq = line.indexOf(u'=');
        return std::any_of(names.begin(), names.end(), [&](const QString &name) {
            return eq == name.size() && line.startsWith(name, Qt::CaseInsensitive);
        });
    });
    return params;
}

} // namespace

TDM::TDM(const QString &exePath, TLogCallback log)
    : FDQueryUserList(FDConnection, QStringLiteral("FDQueryUserList")),
      FDQueryNotify(FDConnection, QStringLiteral("FDQueryNotify")),
      FDQueryMessageList(FDConnection, QStringLiteral("FDQueryMessageList")),
      FDQuerySend(FDConnection, QStringLiteral("FDQuerySend")),
      FDQueryNotifyPost(FDConnection, QStringLiteral("FDQueryNotifyPost")),
      FDQueryMarkAsRead(FDConnection, QStringLiteral("FDQueryMarkAsRead")),
      FDQueryRecipientCount(FDConnection, QStringLiteral("FDQueryRecipientCount")),
      FDQueryNewerReplies(FDConnection, QStringLiteral("FDQueryNewerReplies")),
      FDQueryMessageSearch(FDConnection, QStringLiteral("FDQueryMessageSearch")),
      FDQueryStatistics(FDConnection, QStringLiteral("FDQueryStatistics")),
      DSUserList(&FDQueryUserList),
      DSNotify(&FDQueryNotify),
      FExePath(exePath),
      FLog(std::move(log)),
      FUserListTracker(std::make_unique<TUserListTracker>(UserReadFlagColumns)),
      FUserListSteps(FDConnection, QStringLiteral("FDQueryUserList"))
{
    // Nobody to show a reading to: shown here, and an error dropped (its events have been
    // logged).
    FUserListReader = MakeReader(TListReader::TRule::RefuseWhileReading, QStringLiteral("FDQueryUserList"),
                                 UserListErrorPrefix,
                                 [this](const TListReading &reading) {
                                     try {
                                         ShowUserList(reading);
                                     } catch (...) {
                                     }
                                 },
                                 UserReadFlagColumns, [this](const std::any &part) { ShowUserListFirstScreen(part); });
    FAnnouncementReader = MakeReader(TListReader::TRule::ReadAgainAfter, QStringLiteral("FDQueryNotify"),
                                     AnnouncementListErrorPrefix, [this](const TListReading &reading) {
                                         try {
                                             ShowAnnouncements(reading);
                                         } catch (...) {
                                         }
                                     });
    FRecipientCountReader = MakeReader(TListReader::TRule::ReadAgainAfter, QStringLiteral("FDQueryRecipientCount"),
                                       RecipientCountErrorPrefix,
                                       [this](const TListReading &reading) { RecipientCountOf(reading); });
    // The search's own handling decides what of a reading arrives; a request while one is
    // under way is kept here (SearchMessages), not by the reader.
    FMessageSearchReader = MakeReader(TListReader::TRule::RefuseWhileReading, QStringLiteral("FDQueryMessageSearch"),
                                      MessageSearchErrorPrefix,
                                      [this](const TListReading &reading) { MessageSearchArrived(reading); });
    FStatisticsReader = MakeReader(TListReader::TRule::ReadAgainAfter, QStringLiteral("FDQueryStatistics"),
                                   StatisticsErrorPrefix, [this](const TListReading &reading) {
                                       try {
                                           StatisticsOf(reading);
                                       } catch (...) {
                                       }
                                   });

    FDConnection.Params() = BuiltInParams;
    FDConnection.DefaultTimeouts = WindowTimeouts;
    FDConnection.BeforeConnect = [this] { BeforeConnect(); };
    FDConnection.AfterConnect = [this](TSqlConnection &connection) { AfterConnect(connection); };
    FDConnection.OnError = [this](const EDatabaseError &error) { Log(ConnectionErrorPrefix + error.Message()); };
    FDConnection.OnLost = [this] { Log(ConnectionLostText); };

    FDQueryUserList.SetSQL(UserListSQL);
    FDQueryUserList.DefineField(QStringLiteral("account_id"), TFieldType::Integer, 0, true);
    FDQueryUserList.DefineField(QStringLiteral("login"), TFieldType::String, 50);
    FDQueryUserList.DefineField(QStringLiteral("date_last_write"), TFieldType::DateTime);
    FDQueryUserList.DefineField(QStringLiteral("date_last_read"), TFieldType::DateTime);
    FDQueryUserList.DefineField(QStringLiteral("admin01_read"), TFieldType::Integer);
    FDQueryUserList.DefineField(QStringLiteral("admin02_read"), TFieldType::Integer);
    FDQueryUserList.DefineField(QStringLiteral("admin03_read"), TFieldType::Integer);

    FDQueryNotify.SetSQL(AnnouncementListSQL);
    FDQueryNotify.DefineField(QStringLiteral("date"), TFieldType::DateTime);
    FDQueryNotify.DefineField(QStringLiteral("text"), TFieldType::Memo);
    FDQueryNotify.DefineField(QStringLiteral("masss_message"), TFieldType::Integer);

    FDQueryMessageList.SetSQL(MessageListSQL);
    FDQueryMessageList.DefineField(QStringLiteral("date"), TFieldType::DateTime);
    FDQueryMessageList.DefineField(QStringLiteral("direction"), TFieldType::Integer);
    FDQueryMessageList.DefineField(QStringLiteral("author"), TFieldType::Memo);
    FDQueryMessageList.DefineField(QStringLiteral("text"), TFieldType::Memo);
    FDQueryMessageList.DefineField(QStringLiteral("service_text"), TFieldType::Memo);

    FDQueryNewerReplies.SetSQL(NewerRepliesSQL);
    FDQueryNewerReplies.DefineField(QStringLiteral("author"), TFieldType::Memo);
    FDQueryNewerReplies.DefineField(QStringLiteral("date"), TFieldType::DateTime);
    FDQueryNewerReplies.DefineField(QStringLiteral("text"), TFieldType::Memo);

    FDQueryMessageSearch.SetSQL(MessageSearchSQL);
    FDQueryMessageSearch.DefineField(QStringLiteral("account_id"), TFieldType::Integer);
    FDQueryMessageSearch.DefineField(QStringLiteral("login"), TFieldType::String, 50);
    FDQueryMessageSearch.DefineField(QStringLiteral("date"), TFieldType::DateTime);
    FDQueryMessageSearch.DefineField(QStringLiteral("direction"), TFieldType::Integer);
    FDQueryMessageSearch.DefineField(QStringLiteral("text"), TFieldType::Memo);

    FDQueryStatistics.DefineField(QStringLiteral("kind"), TFieldType::String, 10);
    FDQueryStatistics.DefineField(QStringLiteral("day"), TFieldType::String, 10);
    FDQueryStatistics.DefineField(QStringLiteral("label"), TFieldType::Memo);
    FDQueryStatistics.DefineField(QStringLiteral("a"), TFieldType::Integer);
    FDQueryStatistics.DefineField(QStringLiteral("b"), TFieldType::Integer);
    FDQueryStatistics.DefineField(QStringLiteral("c"), TFieldType::Integer);

    FDQuerySend.SetSQL(SendSQL);
    FDQueryNotifyPost.SetSQL(AnnouncementPostSQL);
    // A reply or an announcement with characters the connection's set lacks (emoji, say, over
    // cp1251) would reach every reader with '?' in their place: it is refused unsent instead.
    FDQuerySend.RefuseUnheldText = true;
    FDQueryNotifyPost.RefuseUnheldText = true;
    // FDQueryMarkAsRead has no stored text: read marking writes it before each run.

    WireQueryError(FDQueryUserList, UserListErrorPrefix);
    WireQueryError(FUserListSteps, UserListErrorPrefix);
    WireQueryError(FDQueryNotify, AnnouncementListErrorPrefix);
    WireQueryError(FDQueryMessageList, MessageListErrorPrefix);
    WireQueryError(FDQuerySend, SendErrorPrefix);
    WireQueryError(FDQueryNotifyPost, AnnouncementPostErrorPrefix);
    WireQueryError(FDQueryMarkAsRead, MarkAsReadErrorPrefix);
    WireQueryError(FDQueryRecipientCount, RecipientCountErrorPrefix);
}

TDM::~TDM()
{
    // Readings under way are cancelled first, all of them before any is waited for, so that
    // their waits overlap: nothing they fetched arrives once the module goes. Their statements
    // are stopped on the server too: a reader that only lets go of its link leaves the server
    // grouping millions of announcement copies until it has rows to send.
    std::vector<unsigned long> sessions;
    for (TListReader *reader : {FUserListReader.get(), FAnnouncementReader.get(), FRecipientCountReader.get(),
                                FMessageSearchReader.get(), FStatisticsReader.get()})
        if (const unsigned long session = reader->Cancel(); session != 0)
            sessions.push_back(session);
    StopOnServer(sessions);
    FUserListReader.reset();
    FAnnouncementReader.reset();
    FRecipientCountReader.reset();
    FMessageSearchReader.reset();
    FStatisticsReader.reset();
    // The components outlive this body and the log callback (member order), but their
    // handlers point back here: closing the connection must not reach a half-destroyed module.
    for (TSqlQuery *query : {&FDQueryUserList, &FDQueryNotify, &FDQueryMessageList, &FDQuerySend,
                             &FDQueryNotifyPost, &FDQueryMarkAsRead, &FDQueryRecipientCount, &FUserListSteps,
                             &FDQueryNewerReplies, &FDQueryMessageSearch, &FDQueryStatistics})
        query->OnError = nullptr;
    FDConnection.BeforeConnect = nullptr;
    FDConnection.AfterConnect = nullptr;
    FDConnection.OnError = nullptr;
    FDConnection.OnLost = nullptr;
}

void TDM::StopOnServer(const std::vector<unsigned long> &sessions) const
{
    if (sessions.empty())
        return;
    TSqlConnection link;
    link.Params() = WithoutParams(FDConnection.Params(), TimeoutParams);
    link.DefaultTimeouts = EndTimeouts;
    link.VendorLib = VendorLib;
    // One attempt: a server that cannot be reached now has nothing left running to stop.
    link.Reconnect.Attempts = 0;
    try {
        link.Open();
        for (const unsigned long session : sessions) {
            try {
                link.ExecDirect(QStringLiteral("KILL QUERY %1").arg(session));
            } catch (const EMySQLNativeException &error) {
                // The session has ended already; any other failure leaves the link unusable.
                if (error.IsClientError())
                    break;
            }
        }
    } catch (const EDatabaseError &) {
        // The server is out of reach, or gone with the statements.
    }
}

void TDM::WireQueryError(TSqlQuery &query, const QString &prefix)
{
    query.OnError = [this, prefix](const EDatabaseError &error) { Log(prefix + error.Message()); };
}

void TDM::Log(const QString &message) const
{
    if (FLog)
        FLog(message);
}

void TDM::BeforeConnect()
{
    FDConnection.VendorLib = VendorLib;
}

void TDM::AfterConnect(TSqlConnection &connection)
{
    RelaxGroupBy(connection);
}

void TDM::DataModuleCreate()
{
    QString folder = FExePath;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    VendorLib = folder + ClientLibraryFileName;
    FFileNameDBINI = FExePath + ConnectionFileName;
    FDConnection.LoadParamsFromFile(FFileNameDBINI);
}

bool TDM::ConnectDB()
{
    std::exception_ptr openError;
    try {
        FDConnection.Open();
    } catch (...) {
        openError = std::current_exception();
    }
    if (!openError) {
        // The window is shown while the lists are read; their failures arrive with them.
        FetchUserList();
        FetchAnnouncements();
        return true;
    }
    // Whatever the first attempt did, the lists are opened: opening a list opens the
    // connection, so a failed first attempt gets a second one here, with nothing on screen
    // yet to keep going. Its own error, if any, is the one raised.
    FDQueryUserList.Open();
    FDQueryUserList.First();
    FDQueryNotify.Open();
    std::rethrow_exception(openError);
}

QString StoredText(const QString &typed)
{
    QString text;
    text.reserve(typed.size() + typed.size() / 16);
    // The ends are found first, on the text as typed; the two separators are breaks, and so
    // go from the ends as the other breaks do.
    const auto trimmed = [](QChar c) {
        return c.unicode() <= 32 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    qsizetype begin = 0, end = typed.size();
    while (begin < end && trimmed(typed.at(begin)))
        ++begin;
    while (end > begin && trimmed(typed.at(end - 1)))
        --end;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = typed.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < end && typed.at(i + 1) == u'\n')
                ++i;
            text += QStringLiteral("\r\n");
        } else {
            text += c;
        }
    }
    return text;
}

bool TDM::TrackingUserList() const
{
    return UserListTracking && FDQueryUserList.SQL() == UserListSQL;
}

TUnreadUsers TDM::ReopenUserList()
{
    FUserListReader->ReadElsewhere();
    FDQueryUserList.Close();
    FUserListFirstScreenOnly = false;
    if (!TrackingUserList()) {
        FUserListTracker->Forget();
        FDQueryUserList.Open();
        return TUnreadUsers::Survey(FDQueryUserList, UserReadFlagColumns);
    }
    // The reading's error events are gathered and logged once it is over, as a reader's are:
    // a reading of what changed that gives way to a whole one says only what that one met.
    TListFetcher::TOutcome outcome;
    const auto queryError = std::exchange(FUserListSteps.OnError, [&outcome](const EDatabaseError &error) {
        outcome.Events.push_back({TListFetcher::TEvent::TSource::Query, error.Message()});
    });
    const auto connectionError = std::exchange(FDConnection.OnError, [&outcome](const EDatabaseError &error) {
        outcome.Events.push_back({TListFetcher::TEvent::TSource::Connection, error.Message()});
    });
    const auto lost = std::exchange(FDConnection.OnLost, [&outcome] {
        outcome.Events.push_back({TListFetcher::TEvent::TSource::Lost, QString()});
    });
    std::exception_ptr failure;
    try {
        FUserListTracker->Reading()(FUserListSteps, outcome);
    } catch (...) {
        failure = std::current_exception();
    }
    FUserListSteps.OnError = queryError;
    FDConnection.OnError = connectionError;
    FDConnection.OnLost = lost;
    LogFetchEvents(outcome.Events, UserListErrorPrefix);
    if (failure) {
        FUserListSteps.Close();
        FUserListTracker->Forget();
        std::rethrow_exception(failure);
    }
    // Made here against the list kept now, so it applies.
    std::optional<TFetchedRows> rows = FUserListTracker->Apply(outcome.Payload);
    FDQueryUserList.Open(std::move(*rows));
    return FUserListTracker->Unread();
}

TListFetcher::TSettings TDM::FetchSettings() const
{
    // The end waits for a reader's connect under way, so theirs always has an end: a file's
    // LoginTimeout=0 (the library's own wait, without end for a server that accepts and never
    // greets) gives way to theirs. A number the file sets keeps for them too.
    QStringList params = FDConnection.Params();
    bool isNumber = false;
    const unsigned login = FDConnection.Param(QStringLiteral("LoginTimeout")).trimmed().toUInt(&isNumber);
    if (isNumber && login == 0)
        params = WithoutParams(params, {QStringLiteral("LoginTimeout")});
    return TListFetcher::TSettings{params, VendorLib, FDConnection.Reconnect, ReaderTimeouts};
}

std::unique_ptr<TListReader> TDM::MakeReader(TListReader::TRule rule, const QString &queryName,
                                             const QString &queryPrefix, TListReader::TUnclaimed unclaimed,
                                             const QStringList &readFlagColumns,
                                             std::function<void(const std::any &)> early)
{
    // The readers' connections are set up as the interface connection is (RelaxGroupBy runs on
    // their threads, and so uses nothing of the module).
    return std::make_unique<TListReader>(
        rule, TListReader::TParts{queryName, RelaxGroupBy, [this] { return FetchSettings(); },
                                  [this, queryPrefix](const std::vector<TListFetcher::TEvent> &events) {
                                      LogFetchEvents(events, queryPrefix);
                                  },
                                  std::move(unclaimed), readFlagColumns, std::move(early)});
}

void TDM::LogFetchEvents(const std::vector<TListFetcher::TEvent> &events, const QString &queryPrefix) const
{
    for (const TListFetcher::TEvent &event : events) {
        switch (event.Source) {
        case TListFetcher::TEvent::TSource::Query:
            Log(queryPrefix + event.Message);
            break;
        case TListFetcher::TEvent::TSource::Connection:
            Log(ConnectionErrorPrefix + event.Message);
            break;
        case TListFetcher::TEvent::TSource::Lost:
            Log(ConnectionLostText);
            break;
        }
    }
}

void TDM::ShowFetched(TSqlQuery &list, TListFetcher::TOutcome &outcome, const QString &queryPrefix)
{
    list.Close();
    LogFetchEvents(outcome.Events, queryPrefix);
    if (outcome.Error) {
        try {
            std::rethrow_exception(outcome.Error);
        } catch (const EMySQLNativeException &error) {
            // The server is out of reach for the fetch's link after its repair: the one link
            // the lists used to share would have been closed by that repair, and this one is
            // closed too, so the next statement here connects afresh instead of meeting a
            // dead link.
            if (error.IsConnectionLost())
                FDConnection.Close();
            throw;
        }
    }
    // The reader had to repair its link to get through: the server went away and came back,
    // and the window's own idle link is dead too. Dropped now, it connects afresh at its next
    // statement instead of logging that statement's failure and its repair, as the one
    // connection they used to share had been mended by this repair.
    const bool repaired = std::any_of(outcome.Events.begin(), outcome.Events.end(), [](const TListFetcher::TEvent &event) {
        return event.Source == TListFetcher::TEvent::TSource::Connection;
    });
    if (repaired)
        FDConnection.DropLink();
    list.Open(std::move(outcome.Rows));
}

bool TDM::FetchUserList()
{
    if (!TrackingUserList())
        return FUserListReader->Read(FDQueryUserList.SQL());
    TListFetcher::TWork reading = FUserListTracker->Reading();
    if (FDQueryUserList.Active())
        return FUserListReader->Read(std::move(reading));
    // Nothing on show: the window does not need the last row of a long list to draw its first
    // screen. The list's order is the index's, so the screen's rows come before the whole list
    // is even sorted; they are the rows the whole list begins with, save for what is written
    // in between.
    QStringList firstScreen = UserListSQL;
    firstScreen << QStringLiteral("LIMIT %1").arg(FirstScreenRows);
    return FUserListReader->Read([reading = std::move(reading), firstScreen](TSqlQuery &query, TListFetcher::TOutcome &outcome) {
        if (outcome.HandOverEarly) {
            query.SetSQL(firstScreen);
            query.Open();
            outcome.HandOverEarly(std::make_shared<TFetchedRows>(query.TakeRows()));
        }
        reading(query, outcome);
    });
}

void TDM::ShowUserListFirstScreen(const std::any &part)
{
    // Shown only while nothing else is: a list shown meanwhile (read here) is newer.
    const auto *rows = std::any_cast<std::shared_ptr<TFetchedRows>>(&part);
    if (rows == nullptr || !*rows || FDQueryUserList.Active())
        return;
    FDQueryUserList.Open(std::move(**rows));
    FUserListFirstScreenOnly = true;
    if (OnUserListFirstScreen)
        OnUserListFirstScreen();
}

std::optional<TUnreadUsers> TDM::ShowUserList(const TListReading &reading)
{
    TListFetcher::TOutcome outcome = std::move(*reading.Outcome);
    if (reading.Stale) {
        LogFetchEvents(outcome.Events, UserListErrorPrefix);
        if (outcome.Error)
            std::rethrow_exception(outcome.Error);
        return std::nullopt;
    }
    // The first screen on show gives way to the reading, rows or error.
    FUserListFirstScreenOnly = false;
    if (outcome.Payload.has_value() && !outcome.Error) {
        std::optional<TFetchedRows> rows = FUserListTracker->Apply(outcome.Payload);
        if (!rows) {
            // Made against a list that is no longer kept: as a stale reading.
            LogFetchEvents(outcome.Events, UserListErrorPrefix);
            return std::nullopt;
        }
        outcome.Rows = std::move(*rows);
        ShowFetched(FDQueryUserList, outcome, UserListErrorPrefix);
        return FUserListTracker->Unread();
    }
    // A failed reading, or one of the whole list: nothing is kept that the next reading could
    // build on (a lost link may have hidden any change), so it reads the whole list.
    FUserListTracker->Forget();
    ShowFetched(FDQueryUserList, outcome, UserListErrorPrefix);
    return std::move(outcome.Unread);
}

void TDM::FetchAnnouncements()
{
    FDQueryNotify.Close();
    FAnnouncementReader->Read(FDQueryNotify.SQL());
}

void TDM::ShowAnnouncements(const TListReading &reading)
{
    TListFetcher::TOutcome outcome = std::move(*reading.Outcome);
    ShowFetched(FDQueryNotify, outcome, AnnouncementListErrorPrefix);
}

int TDM::CurrentAccount()
{
    if (!FDQueryUserList.Active() || FDQueryUserList.IsEmpty())
        return 0;
    return FDQueryUserList.FieldByName(DMColumns::UserAccount).AsInteger();
}

QString TDM::CurrentLogin()
{
    if (!FDQueryUserList.Active() || FDQueryUserList.IsEmpty())
        return QString();
    return FDQueryUserList.FieldByName(DMColumns::UserLogin).AsString();
}

const TField &TDM::UserAccountField()
{
    return FDQueryUserList.FieldByName(DMColumns::UserAccount);
}

const TField &TDM::UserReadFlag(const QString &column)
{
    return FDQueryUserList.FieldByName(column);
}

bool TDM::LocateLogin(const std::function<bool(const QString &)> &matches)
{
    if (!FDQueryUserList.Active())
        return false;
    return FDQueryUserList.Locate(DMColumns::UserLogin, [&matches](const TField &login) {
        return !login.IsNull() && matches(login.AsString());
    });
}

void TDM::OpenConversation(int account)
{
    FDQueryMessageList.Close();
    FDQueryMessageList.ParamByName(ConversationAccountParam).SetAsInteger(account);
    FDQueryMessageList.Open();
}

void TDM::CloseConversation()
{
    FDQueryMessageList.Close();
}

TConversationFields TDM::ConversationFields()
{
    return TConversationFields{
        FDQueryMessageList.FieldByName(QStringLiteral("date")),
        FDQueryMessageList.FieldByName(QStringLiteral("direction")),
        FDQueryMessageList.FieldByName(QStringLiteral("author")),
        FDQueryMessageList.FieldByName(QStringLiteral("text")),
        FDQueryMessageList.FieldByName(QStringLiteral("service_text")),
    };
}

std::optional<TStoredReply> TDM::NewerReply(int account, const std::optional<TWallClock> &since, int shownAtSince)
{
    // The reply goes over this link next, which it would open first: a closed one is opened
    // here, with the very events and box a reply meeting that server has always had.
    FDConnection.Open();
    TSqlQuery &replies = FDQueryNewerReplies;
    replies.Close();
    replies.ParamByName(ReplyAccountParam).SetAsInteger(account);
    replies.ParamByName(QStringLiteral("since"))
        .SetAsString(since ? QStringLiteral("%1 %2").arg(since->Date.toString(Qt::ISODate), since->Time.toString(Qt::ISODate))
                           : BeforeAnyDate);
    replies.ParamByName(QStringLiteral("most")).SetAsInteger(qint64(shownAtSince) + 1);
    try {
        // Outside the events and the repair: a link that fails here is left as it is, for the
        // reply's own statement to meet, log and repair as it always has.
        replies.OpenDirect();
    } catch (const EDatabaseError &) {
        return std::nullopt;
    }
    const auto close = qScopeGuard([&replies] { replies.Close(); });
    // Newest first: more rows than the view showed of its last second means the first is new
    // (rows of that second cannot be told apart, and the newest of them stands for them).
    if (replies.RecordCount() <= shownAtSince)
        return std::nullopt;
    replies.First();
    return TStoredReply{replies.FieldByName(QStringLiteral("author")).AsString(),
                        replies.FieldByName(QStringLiteral("date")).AsDateTime(),
                        replies.FieldByName(QStringLiteral("text")).AsString()};
}

void TDM::StoreReply(int account, const QString &author, const QString &text)
{
    FDQuerySend.ParamByName(ReplyAccountParam).SetAsInteger(account);
    FDQuerySend.ParamByName(AuthorParam).SetAsString(author);
    FDQuerySend.ParamByName(TextParam).SetAsString(StoredText(text));
    WriteOnce([this] { FDQuerySend.ExecSQL(); });
}

void TDM::MarkRead(const QString &column, std::optional<int> account)
{
    FDQueryMarkAsRead.SetSQL({MarkAsReadStatement(column, account)});
    WriteOnce([this] { FDQueryMarkAsRead.ExecSQL(); });
}

void TDM::PostAnnouncement(const QString &text, bool androidOnly)
{
    TSqlQuery &post = FDQueryNotifyPost;
    if (androidOnly)
        post.AddLine(AndroidRecipientsClause);
    // The statement goes back to its stored lines whatever happens below, so the next
    // announcement reaches whom its own choice says.
    const qsizetype clauseLine = post.SQL().size() - 1;
    const auto removeClause = qScopeGuard([&post, androidOnly, clauseLine] {
        if (androidOnly)
            post.RemoveLine(clauseLine);
    });
    post.ParamByName(AuthorParam).SetAsString(AnnouncementAuthor);
    post.ParamByName(TextParam).SetAsString(StoredText(text));
    WriteOnce([&post] { post.ExecSQL(); });
}

void TDM::FetchRecipientCount(bool androidOnly)
{
    QStringList sql = RecipientCountSQL;
    if (androidOnly)
        sql << AndroidRecipientsClause;
    FRecipientCountReader->Read(sql);
}

std::optional<int> TDM::RecipientCountOf(const TListReading &reading)
{
    TListFetcher::TOutcome outcome = std::move(*reading.Outcome);
    TSqlQuery &count = FDQueryRecipientCount;
    std::optional<int> recipients;
    try {
        ShowFetched(count, outcome, RecipientCountErrorPrefix);
        recipients = count.FieldByName(QStringLiteral("recipients")).AsInteger();
    } catch (const EDatabaseError &) {
        // Logged by the events above; the page shows the count as unknown.
    }
    count.Close();
    return recipients;
}

QString ContainsPattern(const QString &text)
{
    QString pattern;
    pattern.reserve(text.size() + 2);
    pattern += u'%';
    for (const QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_')
            pattern += u'!';
        pattern += c;
    }
    pattern += u'%';
    return pattern;
}

QStringList TDM::MessageSearchStatement(const QString &text) const
{
    // The reader runs a statement without parameters: the pattern goes in as a hexadecimal
    // literal of utf8mb4, which no character set of the connection, no sql_mode and no
    // character of the text can change. It is coercible, so the column's collation compares.
    const QString literal = QStringLiteral("_utf8mb4 X'%1'").arg(QString::fromLatin1(ContainsPattern(text).toUtf8().toHex()));
    QStringList sql = FDQueryMessageSearch.SQL();
    for (QString &line : sql)
        line.replace(SearchPatternPlace, literal);
    return sql;
}

void TDM::SearchMessages(const QString &text)
{
    if (FMessageSearchReader->Reading()) {
        // The old one is stopped; the new one starts once the old one is back.
        FSearchAgain = text;
        FSearchDropped = false;
        StopMessageSearchOnServer();
        return;
    }
    StartMessageSearch(text);
}

void TDM::CancelMessageSearch()
{
    if (!FMessageSearchReader->Reading())
        return;
    FSearchAgain.reset();
    FSearchDropped = true;
    StopMessageSearchOnServer();
}

void TDM::StopMessageSearchOnServer() const
{
    // Over a short link of its own, as at the end: the window's may be the one a silent server
    // holds. When that fails, the search runs to its end and what it finds goes nowhere.
    if (const unsigned long session = FMessageSearchReader->SessionId(); session != 0)
        StopOnServer({session});
}

void TDM::StartMessageSearch(const QString &text)
{
    FSearchDropped = false;
    FMessageSearchReader->Read(MessageSearchStatement(text));
}

void TDM::MessageSearchArrived(const TListReading &reading)
{
    TListFetcher::TOutcome outcome = std::move(*reading.Outcome);
    // Stopped on purpose: its interruption is no error to log or show.
    if (const std::optional<QString> again = std::exchange(FSearchAgain, std::nullopt)) {
        StartMessageSearch(*again);
        return;
    }
    if (std::exchange(FSearchDropped, false))
        return;
    std::vector<TMessageHit> hits;
    QString error;
    TSqlQuery &found = FDQueryMessageSearch;
    try {
        ShowFetched(found, outcome, MessageSearchErrorPrefix);
        const TField &account = found.FieldByName(QStringLiteral("account_id"));
        const TField &login = found.FieldByName(QStringLiteral("login"));
        const TField &date = found.FieldByName(QStringLiteral("date"));
        const TField &direction = found.FieldByName(QStringLiteral("direction"));
        const TField &text = found.FieldByName(QStringLiteral("text"));
        hits.reserve(std::size_t(found.RecordCount()));
        for (found.First(); !found.Eof(); found.Next())
            hits.push_back({account.AsInteger(), login.AsString(), date.AsDateTime(), direction.AsInteger(), text.AsString()});
    } catch (const Exception &failure) {
        error = failure.Message();
    }
    found.Close();
    if (OnMessageSearchArrived)
        OnMessageSearchArrived(hits, error);
}

bool TDM::LocateAccount(int account)
{
    if (!FDQueryUserList.Active())
        return false;
    return FDQueryUserList.Locate(DMColumns::UserAccount, [account](const TField &field) {
        return !field.IsNull() && field.AsInteger() == account;
    });
}

QStringList TDM::StatisticsStatement(int days)
{
    // Only a period of the fixed ones reaches the text.
    if (std::find(StatisticsPeriods.begin(), StatisticsPeriods.end(), days) == StatisticsPeriods.end())
        days = StatisticsPeriods.front();
    return StatisticsSQL.arg(QStringLiteral("CURDATE() - INTERVAL %1 DAY").arg(days - 1), QString::number(days))
        .split(u'\n');
}

void TDM::FetchStatistics(int days)
{
    FStatisticsReader->Read(StatisticsStatement(days));
}

TTeamFigures TDM::StatisticsOf(const TListReading &reading)
{
    TListFetcher::TOutcome outcome = std::move(*reading.Outcome);
    TSqlQuery &rows = FDQueryStatistics;
    const auto close = qScopeGuard([&rows] { rows.Close(); });
    ShowFetched(rows, outcome, StatisticsErrorPrefix);
    const TField &kind = rows.FieldByName(QStringLiteral("kind"));
    const TField &day = rows.FieldByName(QStringLiteral("day"));
    const TField &label = rows.FieldByName(QStringLiteral("label"));
    const TField &a = rows.FieldByName(QStringLiteral("a"));
    const TField &b = rows.FieldByName(QStringLiteral("b"));
    const TField &c = rows.FieldByName(QStringLiteral("c"));

    TTeamFigures figures;
    QDate today;
    std::map<QDate, std::pair<int, int>> messages;
    std::map<QDate, std::vector<double>> waits;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString what = kind.AsString();
        const QDate date = QDate::fromString(day.AsString(), Qt::ISODate);
        if (what == u"today") {
            today = date;
            figures.PeriodDays = a.AsInteger();
        } else if (what == u"day") {
            messages[date] = {a.AsInteger(), b.AsInteger()};
        } else if (what == u"wait") {
            waits[date].push_back(double(a.AsInteger()));
        } else if (what == u"author") {
            figures.Authors.push_back({label.AsString(), a.AsInteger()});
        } else if (what == u"unread") {
            figures.Unread = {a.AsInteger(), b.AsInteger(), c.AsInteger()};
        }
    }
    for (QDate date = today.addDays(1 - figures.PeriodDays); date.isValid() && date <= today; date = date.addDays(1)) {
        TDayFigures dayFigures;
        dayFigures.Day = date;
        if (const auto found = messages.find(date); found != messages.end())
            std::tie(dayFigures.FromUsers, dayFigures.Replies) = found->second;
        if (const auto found = waits.find(date); found != waits.end()) {
            dayFigures.MedianFirstReply = Percentile(found->second, 0.5);
            dayFigures.P90FirstReply = Percentile(found->second, 0.9);
        }
        figures.Days.push_back(dayFigures);
    }
    std::stable_sort(figures.Authors.begin(), figures.Authors.end(), [](const TAuthorFigures &x, const TAuthorFigures &y) {
        return x.Replies != y.Replies ? x.Replies > y.Replies : x.Author < y.Author;
    });
    return figures;
}

void TDM::ReopenAnnouncements()
{
    FDQueryNotify.Close();
    FDQueryNotify.Open();
}

TAppVersion TDM::GetVersion()
{
    return AppVersionOf(ExecutableVersion());
}
