#pragma once
// The data module: the console's only door to the support database. It owns the connection,
// the fixed statements and their data sources, and reports every database error to the log.
#include "data/ListReader.h"
#include "data/TeamFigures.h"
#include "data/UserListTracker.h"
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlQuery.h"
#include "platform/Version.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// File name of the client library beside the executable (set by the build: libmariadb.so.3
// on Linux).
extern const QString ClientLibraryFileName;
// File name of the connection-parameter file beside the executable.
extern const QString ConnectionFileName;      // "ZeltaroDB.ini"

// The columns the window's grids and memo show, named where the statements are written.
namespace DMColumns {
extern const QString UserAccount;       // the user list's account number
extern const QString UserLogin;
extern const QString UserLastWrite;
extern const QString UserLastRead;
extern const QString AnnouncementDate;
extern const QString AnnouncementText;
} // namespace DMColumns

// One message of the conversation: the columns of the conversation query's current row, found
// once per reading.
struct TConversationFields {
    const TField &Date;
    const TField &Direction;
    const TField &Author;
    const TField &Text;
    const TField &ServiceText;
};

// A reply to a user as another look at the conversation finds it.
struct TStoredReply {
    QString Author;
    TWallClock Date;
    QString Text;
};

// A message found by the search in every user's messages.
struct TMessageHit {
    int Account = 0;
    QString Login;          // empty when the user has none, or is no longer in the users table
    TWallClock Date;
    int Direction = 0;
    QString Text;
};

// The most hits a search brings, newest first.
inline constexpr int MessageSearchLimit = 200;

// The LIKE pattern that finds `text` anywhere, its characters as themselves: '%' and '_' (and
// the escape character itself) escaped with '!', the statement's escape; a backslash needs
// nothing under that escape.
QString ContainsPattern(const QString &text);

// A text as the users' client applications take it: every line break (CR LF, CR, LF, and the
// line and paragraph separators a text box puts in) is one CR LF, and the characters of code
// 32 or below (blanks, breaks, other controls) are gone from both ends.
QString StoredText(const QString &typed);

class TDM {
public:
    using TLogCallback = std::function<void(const QString &)>;

    // First phase: the components, as a stored description would build them (connection with
    // its built-in parameter list, queries with their statement lines and field definitions,
    // data sources). Nothing here can fail.
    TDM(const QString &exePath, TLogCallback log);
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Second phase: fixes VendorLib and FFileNameDBINI and loads the parameter file. An error
    // (a missing file) is raised to the creator; the module stays usable with the built-in list.
    void DataModuleCreate();
    // Opens the connection, then (whatever that did) the user list and the announcement list.
    // Returns true or raises. Once the connection is open the lists are read on their own
    // connections (FetchUserList, FetchAnnouncements) and arrive later, their failures too;
    // when it failed, they are opened here, as a second attempt, and its error raised.
    bool ConnectDB();
    // The executable's version; needs no instance.
    static TAppVersion GetVersion();

    void SetLog(TLogCallback log) { FLog = std::move(log); }

    // ---- the console's verbs: each writes its own statement and parameters ------------------
    // Every verb raises what its statement raises, after the statement's error event has
    // logged it.

    // The user list read again from the server, and where its unread users are; left closed
    // when that fails.
    TUnreadUsers ReopenUserList();
    // The user list is kept between readings and brought up to date from what changed (see
    // TUserListTracker) rather than read whole each time; off, every reading reads it whole.
    // Either way the rows shown are the same. Only the stored statement is kept so.
    bool UserListTracking = true;
    const TUserListTracker &UserListTracker() const { return *FUserListTracker; }
    TUserListTracker &UserListTracker() { return *FUserListTracker; }

    // ---- the big reads, each on a reader of its own (a connection and a thread) -----------
    // The window goes on while the server answers. Each reading that counts is handed over
    // once by its reader's Arrived, in this thread's event loop, and shown with ShowUserList,
    // ShowAnnouncements or RecipientCountOf (when nothing is connected to a reader, the module
    // shows it itself and drops an error, which its events have logged).

    // Starts reading the user list again; false, and nothing starts, while the last reading
    // has not arrived.
    // While nothing is on show (start-up, or after a reading that failed), the list's first
    // screen is read first, through the list's own index, and shown at once; the whole list
    // follows and replaces it as any reading does.
    bool FetchUserList();
    bool UserListFetching() const { return FUserListReader->Reading(); }
    // The rows on show are only the first screen of a whole reading still under way: no
    // selection made on them is the list's yet.
    bool UserListFirstScreenOnly() const { return FUserListFirstScreenOnly; }
    // Called once a first screen is on show.
    std::function<void()> OnUserListFirstScreen;
    // The server's number for the user-list reader's session (0: none open).
    unsigned long UserListReaderSession() const { return FUserListReader->SessionId(); }
    // A reading of the user list, shown: the list is closed, the lines of the reading's error
    // events are logged in their order, then its rows are shown with the first one current,
    // or its error is raised and the list stays closed (a link the repair gave up on closes
    // the connection too, as it would have here). Returns where the rows' unread users are,
    // surveyed with them. Nothing, and the list stays as it is, when the reading is stale: the
    // rows on show are the newer ones (a failure is still logged and raised).
    std::optional<TUnreadUsers> ShowUserList(const TListReading &reading);
    // Closes the announcement list and starts reading it again; a request while a reading is
    // under way makes one more reading after it, whose rows are the ones shown.
    void FetchAnnouncements();
    bool AnnouncementsFetching() const { return FAnnouncementReader->Reading(); }
    // As ShowUserList, for the announcement list.
    void ShowAnnouncements(const TListReading &reading);
    TListReader &UserListReader() { return *FUserListReader; }
    TListReader &AnnouncementReader() { return *FAnnouncementReader; }
    TListReader &RecipientCountReader() { return *FRecipientCountReader; }
    // The current user's account number; 0 when the list is closed or empty.
    int CurrentAccount();
    // The current user's login; empty when the list is closed or empty.
    QString CurrentLogin();
    // The list's account column and one of its read-flag columns (a name that the
    // administrator-number rule gave), for a walk through the rows.
    const TField &UserAccountField();
    const TField &UserReadFlag(const QString &column);
    // Makes the first user whose login matches current; false, and nothing moves, when none
    // does or the list is closed. A NULL login matches nothing.
    bool LocateLogin(const std::function<bool(const QString &)> &matches);

    // The conversation of `account`, oldest message first, open until CloseConversation.
    void OpenConversation(int account);
    void CloseConversation();
    TConversationFields ConversationFields();

    // StoreReply and PostAnnouncement store nothing when the text or the author holds
    // characters that the connection's character set cannot hold: they raise ETextNotHeld,
    // which names them, before the statement is sent (no error event, no log line).

    // The newest reply to `account` that a view of the conversation did not show: the view's
    // last message was dated `since` (none: it showed nothing dated) and showed `shownAtSince`
    // replies of that very second. None when every reply since then was on view, and when the
    // look-up could not be made: it runs on the window's link, where the reply goes next, but
    // outside its events and its repair, so that a reply met by a failing server goes on as it
    // always has (its own statement, log lines, repair and box). A closed link is opened first,
    // as the reply would open it, and what that raises is raised.
    std::optional<TStoredReply> NewerReply(int account, const std::optional<TWallClock> &since, int shownAtSince);
    // A reply from `author` to `account`, its text in StoredText's form.
    void StoreReply(int account, const QString &author, const QString &text);
    // The read flag `column` (a name the administrator-number rule gave) set for `account`,
    // or for every user when there is none.
    void MarkRead(const QString &column, std::optional<int> account);
    // An announcement, in StoredText's form, stored once for every user or for the users of
    // the Android clients only. The statement is back to its stored lines afterwards, whatever
    // happened.
    void PostAnnouncement(const QString &text, bool androidOnly);
    // The announcement list read again from the server.
    void ReopenAnnouncements();
    // Counts on a reader of its own how many users an announcement would reach now: every
    // user, or the users of the Android clients only (the announcement's own clause). The
    // count's reading arrives through RecipientCountReader; a request while a count is under
    // way makes one more after it, for the latest choice, and only that one arrives.
    void FetchRecipientCount(bool androidOnly);
    bool RecipientCountFetching() const { return FRecipientCountReader->Reading(); }
    // The number a count's reading brought; nothing when it failed (logged under the count's
    // prefix).
    std::optional<int> RecipientCountOf(const TListReading &reading);

    // ---- search in the messages ---------------------------------------------------------
    // Searches the conversations of every user for `text` on a reader of its own (case as the
    // table's collation compares it, '%', '_' and '\' as themselves), newest first, at most
    // MessageSearchLimit hits. A search under way is stopped on the server and only the latest
    // one arrives, through OnMessageSearchArrived: its hits, or its error's text (logged under
    // the search's prefix). A search stopped on purpose logs nothing.
    void SearchMessages(const QString &text);
    // Stops the search under way, on the server too; nothing of it arrives.
    void CancelMessageSearch();
    bool MessageSearchRunning() const { return FMessageSearchReader->Reading(); }
    // The server's number for the search reader's session (0: none open).
    unsigned long MessageSearchSession() const { return FMessageSearchReader->SessionId(); }
    std::function<void(const std::vector<TMessageHit> &hits, const QString &error)> OnMessageSearchArrived;
    // The statement a search for `text` runs: FDQueryMessageSearch's lines with the pattern
    // written in as a literal of its own character set, whatever the connection's is.
    QStringList MessageSearchStatement(const QString &text) const;
    // Makes the user `account` current; false, and nothing moves, when the list is closed or
    // has none.
    bool LocateAccount(int account);

    // ---- the team's figures ----------------------------------------------------------------
    // The periods the figures are read for, in days.
    static constexpr std::array<int, 3> StatisticsPeriods{7, 30, 90};
    // Reads on a reader of its own the figures of the last `days` days (one of
    // StatisticsPeriods; today, by the server's clock, is the last). A request while a reading
    // is under way makes one more after it, for the latest period, and only that one arrives.
    void FetchStatistics(int days);
    bool StatisticsFetching() const { return FStatisticsReader->Reading(); }
    TListReader &StatisticsReader() { return *FStatisticsReader; }
    // The figures a reading brought; raises its error, which its events have logged under the
    // statistics' prefix.
    TTeamFigures StatisticsOf(const TListReading &reading);
    // The statement the reading runs for `days` days.
    static QStringList StatisticsStatement(int days);

    QString VendorLib;
    QString FFileNameDBINI;

    TSqlConnection FDConnection;
    TSqlQuery FDQueryUserList;
    TSqlQuery FDQueryNotify;
    TSqlQuery FDQueryMessageList;
    TSqlQuery FDQuerySend;
    TSqlQuery FDQueryNotifyPost;
    TSqlQuery FDQueryMarkAsRead;
    TSqlQuery FDQueryRecipientCount;
    TSqlQuery FDQueryNewerReplies;
    // The search's statement lines (its pattern a placeholder), and its hits as they arrive.
    TSqlQuery FDQueryMessageSearch;
    // The team's figures as they arrive.
    TSqlQuery FDQueryStatistics;
    TDataSource DSUserList;
    TDataSource DSNotify;

private:
    void Log(const QString &message) const;
    void BeforeConnect();
    void AfterConnect(TSqlConnection &connection);
    void WireQueryError(TSqlQuery &query, const QString &prefix);
    // KILL QUERY of each reader's session, on a link of its own with short time-outs; gives
    // up quietly when the server cannot be reached.
    void StopOnServer(const std::vector<unsigned long> &sessions) const;
    TListFetcher::TSettings FetchSettings() const;
    void LogFetchEvents(const std::vector<TListFetcher::TEvent> &events, const QString &queryPrefix) const;
    void ShowFetched(TSqlQuery &list, TListFetcher::TOutcome &outcome, const QString &queryPrefix);
    std::unique_ptr<TListReader> MakeReader(TListReader::TRule rule, const QString &queryName,
                                            const QString &queryPrefix, TListReader::TUnclaimed unclaimed,
                                            const QStringList &readFlagColumns = {},
                                            std::function<void(const std::any &)> early = {});
    QString FExePath;
    TLogCallback FLog;
    std::unique_ptr<TListReader> FUserListReader;
    std::unique_ptr<TListReader> FAnnouncementReader;
    std::unique_ptr<TListReader> FRecipientCountReader;
    std::unique_ptr<TUserListTracker> FUserListTracker;
    // The tracking's statements when the list is read here, named and logged as the list is.
    TSqlQuery FUserListSteps;
    bool TrackingUserList() const;
    bool FUserListFirstScreenOnly = false;
    void ShowUserListFirstScreen(const std::any &part);
    std::unique_ptr<TListReader> FMessageSearchReader;
    std::unique_ptr<TListReader> FStatisticsReader;
    // The text asked for while a search was being stopped, to search once it is back.
    std::optional<QString> FSearchAgain;
    // The search under way was cancelled: its reading is dropped.
    bool FSearchDropped = false;
    void StartMessageSearch(const QString &text);
    void StopMessageSearchOnServer() const;
    void MessageSearchArrived(const TListReading &reading);
};
