// The user list kept between ticks must be, after every tick, the list a whole reading gives:
// the same rows in the same order, every column of them, the same unread users and the same
// log lines. Another session changes the users at random between ticks (writes, markings by
// the other administrators, new and deleted users, equal time stamps, dates moved back,
// logins changed without a date), and a console that reads the list whole every time runs
// beside the one that keeps it. ZELTARO_ORACLE_STEPS and ZELTARO_ORACLE_SEED set the run.
#include "data/UnitDM.h"
#include "tests/data/DMFixture.h"
#include "tests/support/Readings.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QObject>
#include <map>
#include <random>

using namespace Qt::StringLiterals;

namespace {

const QStringList ShownFields = {u"account_id"_s,   u"login"_s,        u"date_last_write"_s, u"date_last_read"_s,
                                 u"admin01_read"_s, u"admin02_read"_s, u"admin03_read"_s};
const QStringList FlagColumns = {u"admin01_read"_s, u"admin02_read"_s, u"admin03_read"_s};

int EnvNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Every value of every column, as the server sent it, row by row.
std::vector<std::vector<std::optional<QByteArray>>> AllValues(const TFetchedRows &rows, QByteArrayList &names)
{
    names.clear();
    for (int c = 0; c < rows.ColumnCount(); ++c)
        names << rows.ColumnName(c);
    std::vector<std::vector<std::optional<QByteArray>>> values;
    for (int r = 0; r < rows.RowCount(); ++r) {
        std::vector<std::optional<QByteArray>> row;
        for (int c = 0; c < rows.ColumnCount(); ++c) {
            unsigned long length = 0;
            const char *value = rows.Value(r, c, &length);
            row.push_back(value ? std::optional<QByteArray>(QByteArray(value, qsizetype(length))) : std::nullopt);
        }
        values.push_back(std::move(row));
    }
    return values;
}

using TValues = std::vector<std::optional<QByteArray>>;

// The list's order leaves rows equal in date and in login (under the column's collation:
// "ab", "AB" and "ab " are equal) in no fixed order, and the server's sort hands them out in
// an order that shifts with the rest of the data. Lists are compared run by run of such rows:
// the same runs in the same order, each with the same rows.
struct TRun {
    QByteArray Key;
    std::vector<TValues> Rows;
    int First = 0;       // the run's first row in the list
};

std::vector<TRun> Runs(const std::vector<TValues> &rows, int accountCol, int dateCol, const std::map<QByteArray, QByteArray> &loginKeys)
{
    std::vector<TRun> runs;
    for (size_t r = 0; r < rows.size(); ++r) {
        const QByteArray account = rows[r][size_t(accountCol)].value_or(QByteArray());
        const QByteArray key = rows[r][size_t(dateCol)].value_or("NULL") + '/' + loginKeys.at(account);
        if (runs.empty() || runs.back().Key != key)
            runs.push_back({key, {}, int(r)});
        runs.back().Rows.push_back(rows[r]);
    }
    for (TRun &run : runs)
        std::sort(run.Rows.begin(), run.Rows.end());
    return runs;
}

// The run that holds row `row`; -1 for none.
int RunOf(const std::vector<TRun> &runs, int row)
{
    for (size_t i = 0; i < runs.size(); ++i)
        if (row >= runs[i].First && row < runs[i].First + int(runs[i].Rows.size()))
            return int(i);
    return -1;
}

// The first row unread under `column`, as the survey tells it.
int FirstUnread(const TUnreadUsers &unread, const QString &column, int rows)
{
    for (int row = 0; row < rows; ++row)
        if (unread.AtOrAbove(column, row))
            return row;
    return -1;
}

// The run key of row `row` of the list the whole-reading console shows.
QByteArray WholeRunKey(TDM &dm, int row, const std::map<QByteArray, QByteArray> &loginKeys)
{
    TSqlQuery &list = dm.FDQueryUserList;
    const TSqlQuery::TActiveRecordScope scope(list, row);
    const TField &date = list.FieldByName(u"date_last_write"_s);
    const QByteArray account = list.FieldByName(u"account_id"_s).AsBytes();
    return (date.IsNull() ? QByteArray("NULL") : date.AsBytes()) + '/' + loginKeys.at(account);
}

QString Describe(const std::vector<std::optional<QByteArray>> &row)
{
    QStringList parts;
    for (const auto &value : row)
        parts << (value ? QString::fromUtf8(*value) : u"NULL"_s);
    return parts.join(u" | "_s);
}

// One console, its list read by its reader as at a tick.
struct TConsole {
    explicit TConsole(const QStringList &params, bool tracking) : Connected(params)
    {
        Connected.DM->UserListTracking = tracking;
        QObject::connect(&Connected.DM->UserListReader(), &TListReader::Arrived, &Receiver, [this](const TListReading &reading) {
            try {
                Unread = Connected.DM->ShowUserList(reading);
                Failed = false;
            } catch (const EDatabaseError &) {
                Failed = true;
            }
        });
    }
    // A tick; false when its reading never arrived.
    bool Tick()
    {
        Unread.reset();
        if (!Connected.DM->FetchUserList())
            return false;
        return WaitForReadings(*Connected.DM);
    }
    // The refresh that read marking runs, on the window's own connection.
    void RefreshHere()
    {
        try {
            Unread = Connected.DM->ReopenUserList();
            Failed = false;
        } catch (const EDatabaseError &) {
            Failed = true;
        }
    }
    TConnectedDM Connected;
    QObject Receiver;
    std::optional<TUnreadUsers> Unread;
    bool Failed = false;
};

class UserListTrackerTest : public ::testing::Test {
protected:
    UserListTrackerTest() : Tracking(Db.ConnectionParams(u"cp1251"_s), true), Whole(Db.ConnectionParams(u"cp1251"_s), false) {}

    TAdminConnection &Admin() { return Db.Admin(); }
    TScratchDatabase Db;
    TConsole Tracking;
    TConsole Whole;
};

// What other writers do to the users between two ticks.
class TWriters {
public:
    TWriters(TAdminConnection &admin, quint32 seed) : FAdmin(admin), FRandom(seed) {}

    void Populate(int users)
    {
        for (int i = 0; i < users; ++i)
            Insert();
    }

    void Step()
    {
        const int changes = Pick(0, 4);
        for (int i = 0; i < changes; ++i)
            Change();
    }

    std::mt19937 &Random() { return FRandom; }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

    // The writers' clock: mostly on, often on the same second, now and then moved back.
    QString Now()
    {
        const int move = Pick(0, 99);
        if (move < 40)
            ;                                  // the same second as the last write
        else if (move < 90)
            FClock += Pick(1, 3);
        else if (move < 96)
            FClock -= Pick(1, 8);              // within the margin the list reads again
        else
            FClock -= Pick(11, 4000);          // far back
        return Stamp(FClock);
    }
    static QString Stamp(qint64 seconds)
    {
        return u"'"_s + QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds).toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"'"_s;
    }
    QString Login()
    {
        static const QStringList logins = {u"ab"_s,    u"AB"_s,    u"ab "_s,  u"Ab"_s,     u"abc"_s,   u""_s,      u"a\tb"_s,
                                           u"a"_s,     u"иван"_s,  u"Иван"_s, u"ИВАН "_s,  u"ёжик"_s,  u"zed"_s,   u"Zed"_s,
                                           u"user1"_s, u"user10"_s, u"user2"_s, u"O'Hara"_s, u"x,y"_s,  u"é"_s,     u"e"_s};
        if (Pick(0, 19) == 0)
            return u"NULL"_s;
        return u"'"_s + QString::fromUtf8(FAdmin.Escape(logins[Pick(0, int(logins.size()) - 1)].toUtf8())) + u"'"_s;
    }
    QString Flag()
    {
        const int v = Pick(0, 9);
        return v == 0 ? u"NULL"_s : (v < 4 ? u"0"_s : u"1"_s);
    }
    QString Date()
    {
        const int v = Pick(0, 9);
        if (v == 0)
            return u"NULL"_s;
        return Stamp(FClock - Pick(0, v < 5 ? 5 : 100000));
    }
    // An account that exists, now and then one that does not.
    int Account() { return Pick(1, FNextAccount + 2); }

    void Insert()
    {
        // Accounts are not handed out in order, and some are negative.
        const int account = Pick(0, 30) == 0 ? -Pick(1, 500) : ++FNextAccount * 3 + Pick(0, 2);
        FAdmin.Exec(u"INSERT IGNORE INTO zeltaro_users (account_id, login, date_last_write, date_last_read, admin01_read, "
                    "admin02_read, admin03_read, AndroidPelnix, AndroidPelnixPro) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9)"_s.arg(account)
                        .arg(Login(), Date(), Date(), Flag(), Flag(), Flag(), Flag(), Flag()));
    }

    void Change()
    {
        const int account = Account() * 3 + Pick(0, 2);
        const QString where = u" WHERE account_id = %1"_s.arg(account);
        switch (Pick(0, 13)) {
        case 0:
        case 1:
        case 2:
            // A user writes: the date moves and every administrator has it unread.
            FAdmin.Exec(u"UPDATE zeltaro_users SET date_last_write = %1, admin01_read = 0, admin02_read = 0, admin03_read = 0"_s.arg(Now()) + where);
            break;
        case 3:
        case 4:
            // Another administrator marks a user read, or a flag is reset.
            FAdmin.Exec(u"UPDATE zeltaro_users SET admin0%1_read = %2"_s.arg(Pick(1, 3)).arg(Flag()) + where);
            break;
        case 5:
            Insert();
            break;
        case 6:
            FAdmin.Exec(u"DELETE FROM zeltaro_users"_s + where);
            break;
        case 7:
            // The same stamp as another user's.
            FAdmin.Exec(u"UPDATE zeltaro_users u JOIN (SELECT date_last_write d FROM zeltaro_users WHERE account_id <> %1 ORDER BY RAND(%2) LIMIT 1) o "
                        "SET u.date_last_write = o.d WHERE u.account_id = %1"_s.arg(account).arg(Pick(0, 100000)));
            break;
        case 8:
            // A date moved back, far or near.
            FAdmin.Exec(u"UPDATE zeltaro_users SET date_last_write = date_last_write - INTERVAL %1 SECOND"_s.arg(Pick(1, 200000)) + where);
            break;
        case 9:
            FAdmin.Exec(u"UPDATE zeltaro_users SET login = %1"_s.arg(Login()) + where);
            break;
        case 10:
            FAdmin.Exec(u"UPDATE zeltaro_users SET AndroidPelnix = %1, date_last_read = %2"_s.arg(Flag(), Date()) + where);
            break;
        case 11:
            FAdmin.Exec(u"UPDATE zeltaro_users SET date_last_write = %1"_s.arg(Pick(0, 1) ? u"NULL"_s : Date()) + where);
            // A column of another writer's: now and then a long text, that no date reveals.
            // That writer also trims the long ones at times, many rows at once, which keeps
            // a long run's readings from growing with every long text ever written.
            if (Pick(0, 3) == 0) {
                if (Pick(0, 3) == 0)
                    FAdmin.Exec(u"UPDATE zeltaro_users SET note = LEFT(note, 3) WHERE LENGTH(note) > 100"_s);
                FAdmin.Exec(u"UPDATE zeltaro_users SET note = REPEAT('n', %1)"_s.arg(Pick(0, 1) ? 40000 : Pick(0, 9)) + where);
            }
            break;
        case 12:
            if (Pick(0, 9) == 0)
                FAdmin.Exec(u"UPDATE zeltaro_users SET admin0%1_read = 1"_s.arg(Pick(1, 3)));   // marked all at once
            break;
        default:
            // Several users write in one second.
            FAdmin.Exec(u"UPDATE zeltaro_users SET date_last_write = %1, admin01_read = 0 WHERE MOD(account_id, 7) = %2 LIMIT 5"_s
                            .arg(Now()).arg(Pick(0, 6)));
            break;
        }
    }

    TAdminConnection &FAdmin;
    std::mt19937 FRandom;
    qint64 FClock = 100000;
    int FNextAccount = 0;
};

} // namespace

TEST_F(UserListTrackerTest, KeptListEqualsAWholeReadingAfterEveryTick)
{
    const int steps = EnvNumber("ZELTARO_ORACLE_STEPS", 2000);
    const auto seed = quint32(EnvNumber("ZELTARO_ORACLE_SEED", 28028));
    TWriters writers(Admin(), seed);
    // Columns beyond those the console shows are part of the list's rows too.
    Admin().Exec(u"ALTER TABLE zeltaro_users ADD COLUMN note MEDIUMTEXT NULL"_s);
    writers.Populate(300);
    TDM &tracking = *Tracking.Connected.DM;
    TDM &whole = *Whole.Connected.DM;
    // Ranges of a few dozen accounts each, as at a million users with the usual number of
    // ranges: a change found by its range's checksum has neighbours read again with it.
    tracking.UserListTracker().Ranges = 24;
    // The reference: the list read whole on the tracking console's own connection.
    TSqlQuery fresh(tracking.FDConnection, u"FDQueryFresh"_s);
    fresh.SetSQL(tracking.FDQueryUserList.SQL());

    int incremental = 0;
    int wholeReadings = 0;
    for (int step = 0; step < steps; ++step) {
        QString where = u"seed %1, step %2"_s.arg(seed).arg(step);
        SCOPED_TRACE(where.toStdString());
        writers.Step();
        const int what = std::uniform_int_distribution<int>(0, 99)(writers.Random());
        bool renamed = false;
        if (what == 0) {
            // Every statement on the list fails: both consoles say so alike, and keep nothing.
            Admin().Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s);
            renamed = true;
        } else if (what == 1) {
            // Both readers' links cut: each repairs its own and reads again. The server ends a
            // killed session a moment after KILL returns; a statement sent meanwhile may be
            // refused as killed rather than meet a closed link, which would tell the two
            // consoles' logs apart by that moment alone.
            QStringList killed;
            for (TDM *dm : {&tracking, &whole})
                if (const unsigned long session = dm->UserListReaderSession()) {
                    Admin().Exec(u"KILL CONNECTION %1"_s.arg(session));
                    killed << QString::number(session);
                }
            if (!killed.isEmpty())
                ASSERT_TRUE(WaitUntil([&] {
                    return Admin().Scalar(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (%1)"_s.arg(killed.join(u','))) == "0";
                })) << "the killed sessions stayed";
        }
        if (what == 2) {
            Tracking.RefreshHere();
            Whole.RefreshHere();
        } else {
            ASSERT_TRUE(Tracking.Tick()) << where.toStdString();
            ASSERT_TRUE(Whole.Tick()) << where.toStdString();
        }
        if (renamed)
            Admin().Exec(u"RENAME TABLE zeltaro_users_away TO zeltaro_users"_s);

        where += u" (%1, %2 rows read)"_s.arg(int(tracking.UserListTracker().LastReading())).arg(tracking.UserListTracker().LastRowsRead());
        if (Tracking.Connected.Log.Lines != Whole.Connected.Log.Lines) {
            // Where the two logs part, rather than both whole.
            const QStringList &a = Tracking.Connected.Log.Lines, &b = Whole.Connected.Log.Lines;
            qsizetype from = 0;
            while (from < a.size() && from < b.size() && a[from] == b[from])
                ++from;
            FAIL() << "the logs part at line " << from << " at " << where.toStdString() << " (what " << what << ")\ntracking:\n  "
                   << a.mid(from, 8).join(u"\n  "_s).toStdString() << "\nwhole:\n  " << b.mid(from, 8).join(u"\n  "_s).toStdString();
        }
        ASSERT_EQ(Tracking.Failed, Whole.Failed);
        ASSERT_EQ(tracking.FDQueryUserList.Active(), whole.FDQueryUserList.Active());
        if (Tracking.Failed) {
            ASSERT_FALSE(tracking.UserListTracker().Keeping()) << "a failed reading keeps nothing to build on";
            continue;
        }
        ASSERT_EQ(tracking.FDQueryUserList.RecNo(), tracking.FDQueryUserList.RecordCount() > 0 ? 1 : 0);
        ASSERT_EQ(tracking.FDQueryUserList.RecordCount(), whole.FDQueryUserList.RecordCount()) << where.toStdString();

        // Every column, byte for byte, against a whole reading made now.
        fresh.Close();
        fresh.Open();
        const int count = fresh.RecordCount();
        QByteArrayList keptNames, freshNames;
        const auto kept = AllValues(tracking.UserListTracker().Kept(), keptNames);
        const auto read = AllValues(fresh.TakeRows(), freshNames);
        ASSERT_EQ(keptNames, freshNames);
        ASSERT_EQ(kept.size(), read.size()) << where.toStdString();
        std::map<QByteArray, QByteArray> loginKeys;
        for (const TRow &row : Admin().Rows(u"SELECT account_id, HEX(WEIGHT_STRING(login AS CHAR(50))) FROM zeltaro_users"_s))
            loginKeys[*row[0]] = row[1].value_or("NULL");
        const int accountCol = int(keptNames.indexOf("account_id")), dateCol = int(keptNames.indexOf("date_last_write"));
        const std::vector<TRun> keptRuns = Runs(kept, accountCol, dateCol, loginKeys);
        const std::vector<TRun> readRuns = Runs(read, accountCol, dateCol, loginKeys);
        ASSERT_EQ(keptRuns.size(), readRuns.size()) << where.toStdString();
        for (size_t r = 0; r < keptRuns.size(); ++r) {
            ASSERT_EQ(keptRuns[r].Key, readRuns[r].Key) << where.toStdString() << ", run " << r;
            ASSERT_EQ(keptRuns[r].Rows.size(), readRuns[r].Rows.size()) << where.toStdString() << ", run " << r;
            for (size_t i = 0; i < keptRuns[r].Rows.size(); ++i)
                ASSERT_EQ(keptRuns[r].Rows[i], readRuns[r].Rows[i])
                    << where.toStdString() << ", run " << r << ": kept " << Describe(keptRuns[r].Rows[i]).toStdString() << ", read "
                    << Describe(readRuns[r].Rows[i]).toStdString();
        }
        // What the window shows is what is kept, in the kept order.
        const std::vector<QStringList> shown = ReadRows(tracking.FDQueryUserList, {u"account_id"_s});
        for (size_t r = 0; r < shown.size(); ++r)
            ASSERT_EQ(shown[r].front().toUtf8(), kept[r][size_t(accountCol)]);

        // The first unread user of each administrator is in the same run of the list.
        ASSERT_TRUE(Tracking.Unread.has_value() && Whole.Unread.has_value());
        for (const QString &column : FlagColumns) {
            const int keptFirst = FirstUnread(*Tracking.Unread, column, count);
            const int wholeFirst = FirstUnread(*Whole.Unread, column, count);
            ASSERT_EQ(keptFirst < 0, wholeFirst < 0) << where.toStdString() << ", " << column.toStdString();
            if (keptFirst < 0)
                continue;
            ASSERT_EQ(keptRuns[size_t(RunOf(keptRuns, keptFirst))].Key, WholeRunKey(whole, wholeFirst, loginKeys))
                << where.toStdString() << ", " << column.toStdString();
        }

        if ((step + 1) % 5000 == 0) {
            std::printf("seed %u: %d steps passed\n", seed, step + 1);
            std::fflush(stdout);
        }
        switch (tracking.UserListTracker().LastReading()) {
        case TUserListTracker::TLastReading::Whole:
            ++wholeReadings;
            break;
        case TUserListTracker::TLastReading::Changed:
        case TUserListTracker::TLastReading::Unchanged:
            ++incremental;
            break;
        case TUserListTracker::TLastReading::None:
            break;
        }
    }
    std::printf("seed %u: %d steps, %d brought up to date, %d read whole\n", seed, steps, incremental, wholeReadings);
    // The list is read whole at the start and after each failure alone: the ticks between
    // build on what is kept.
    EXPECT_GT(incremental, steps * 9 / 10);
}
