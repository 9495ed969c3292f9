#include "data/UserListTracker.h"

#include "data/sql/SqlError.h"
#include "data/sql/SqlQuery.h"

#include <QDateTime>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

const QByteArray AccountColumn = "account_id";
const QByteArray DateColumn = "date_last_write";
const QByteArray LoginColumn = "login";
// The whole list is read in slices of the primary key: only one slice is ever held as the
// client library's result beside the rows kept, not a second copy of the whole list.
constexpr int SliceRows = 65536;
constexpr int RangesPerStatement = 256;
// The rows written in the last seconds before the newest one kept are read again each tick:
// a writer that stamped its row a moment before another one committed, or a clock a little
// behind, is caught there rather than through a checksum.
constexpr qint64 MarginSeconds = 10;

// What goes into the tracker's statements from the server's own answers is checked character by
// character, not with QRegularExpression: its matcher keeps a stack per thread, and with MinGW
// freeing that stack when a reader's thread (a std::thread, not a QThread) ended crashed the
// reader under Windows.
bool WordCharacter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'; }
bool DateCharacter(QChar c) { return (c >= u'0' && c <= u'9') || c == u' ' || c == u':' || c == u'.' || c == u'-'; }
bool OnlyOf(const QString &text, bool (*allowed)(QChar))
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), allowed);
}

constexpr quint32 NullBit = 0x80000000u;
// A range's checksum is the XOR of its rows' CRC32 times this odd number. CRC32 is linear: two
// rows with the same change at the same place (every flag set at once) change it by the
// same bits, and their changes cancel out in a plain XOR. The product's carries are not
// linear, and it still fits the server's 64-bit integers.
constexpr quint64 Mix = 4294967291u;

// One row kept: its values packed in one block (see Pack), with what is looked at most.
struct TKeptRow {
    qint32 Account;
    quint32 Crc;
    char *Data;
};

// A block: a width mark, then `count` ends of 16 bits (32 when the values are long; each value
// is followed by a NUL, and the high bit marks NULL), then the bytes. The short form saves a
// good part of a row's memory at a million users.
constexpr quint16 WideMark = 1;
constexpr quint16 ShortNull = 0x8000u;

template <typename TEnd>
void WriteValues(char *block, const std::vector<std::pair<const char *, unsigned long>> &values, TEnd nullBit)
{
    auto *ends = reinterpret_cast<TEnd *>(block + sizeof(quint32));
    char *data = block + sizeof(quint32) + values.size() * sizeof(TEnd);
    TEnd pos = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i].first) {
            ends[i] = TEnd(pos | nullBit);
            continue;
        }
        std::memcpy(data + pos, values[i].first, values[i].second);
        data[pos + values[i].second] = '\0';
        pos = TEnd(pos + values[i].second + 1);
        ends[i] = pos;
    }
}

char *Pack(const std::vector<std::pair<const char *, unsigned long>> &values)
{
    size_t bytes = 0;
    for (const auto &value : values)
        if (value.first)
            bytes += value.second + 1;
    const bool wide = bytes >= ShortNull;
    const size_t size = sizeof(quint32) + values.size() * (wide ? sizeof(quint32) : sizeof(quint16)) + bytes;
    char *block = static_cast<char *>(std::malloc(size));
    if (!block)
        throw std::bad_alloc();
    const quint32 mark = wide ? WideMark : 0;
    std::memcpy(block, &mark, sizeof mark);
    if (wide)
        WriteValues<quint32>(block, values, NullBit);
    else
        WriteValues<quint16>(block, values, ShortNull);
    return block;
}

template <typename TEnd>
const char *ReadValue(const char *block, int count, int index, unsigned long *length, TEnd nullBit)
{
    const auto *ends = reinterpret_cast<const TEnd *>(block + sizeof(quint32));
    if (ends[index] & nullBit) {
        if (length)
            *length = 0;
        return nullptr;
    }
    const TEnd start = index == 0 ? 0 : TEnd(ends[index - 1] & ~nullBit);
    if (length)
        *length = ends[index] - start - 1;
    return block + sizeof(quint32) + size_t(count) * sizeof(TEnd) + start;
}

const char *ValueOf(const char *block, int count, int index, unsigned long *length)
{
    quint32 mark;
    std::memcpy(&mark, block, sizeof mark);
    return mark == WideMark ? ReadValue<quint32>(block, count, index, length, NullBit)
                            : ReadValue<quint16>(block, count, index, length, ShortNull);
}

// What the kept rows were read with: the columns of SELECT * and how the server sorts logins.
struct TShape {
    std::shared_ptr<const TFetchedRows> Columns;   // SELECT * with no rows, for showing the kept rows
    std::vector<QByteArray> Names;
    int AccountCol = -1;
    int DateCol = -1;
    int LoginCol = -1;
    QByteArray Pad;          // the sort key of one blank: trailing ones are cut from the kept keys
    QString Crc;             // the checksum of one row, over every column
    QString Key;             // the login's sort key
    qint64 Width = 1;        // accounts per checksum range
    int Count() const { return int(Names.size()); }
    // The values of a kept row: every column, then the login's sort key.
    int Values() const { return Count() + 1; }
};

struct TBucket {
    qint64 Bucket;
    qint64 Rows;
    quint64 Crc;
    bool operator==(const TBucket &other) const = default;
};

qint64 BucketOf(qint64 account, qint64 width) { return account / width; }

// The accounts of a range, as the server's DIV (truncated toward zero) groups them.
std::pair<qint64, qint64> AccountsOf(qint64 bucket, qint64 width)
{
    if (bucket > 0)
        return {bucket * width, bucket * width + width - 1};
    if (bucket < 0)
        return {bucket * width - width + 1, bucket * width};
    return {-(width - 1), width - 1};
}

// Compares sort keys whose trailing blanks were cut: the shorter one goes on with blanks, as
// the server compares texts that differ only in trailing blanks.
int CompareKeys(const char *a, unsigned long la, const char *b, unsigned long lb, const QByteArray &pad)
{
    const unsigned long common = std::min(la, lb);
    if (const int c = std::memcmp(a, b, common); c != 0)
        return c;
    if (la == lb || pad.isEmpty())
        return la < lb ? -1 : (la > lb ? 1 : 0);
    const char *rest = la > lb ? a + common : b + common;
    const unsigned long length = la > lb ? la - common : lb - common;
    const int sign = la > lb ? 1 : -1;
    for (unsigned long i = 0; i < length; ++i) {
        const auto r = static_cast<unsigned char>(rest[i]);
        const auto p = static_cast<unsigned char>(pad[qsizetype(i % size_t(pad.size()))]);
        if (r != p)
            return r < p ? -sign : sign;
    }
    return 0;
}

int CompareBytes(const char *a, unsigned long la, const char *b, unsigned long lb)
{
    if (const int c = std::memcmp(a, b, std::min(la, lb)); c != 0)
        return c;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// The list's order: the newest writer first (no date last), then by login in the server's
// collation (no login first), then by account, which is how the server hands out rows equal
// in both (they reach its sort in the primary key's order).
struct TListOrder {
    const TShape &Shape;
    bool operator()(const TKeptRow &a, const TKeptRow &b) const
    {
        const int values = Shape.Values();
        unsigned long la = 0, lb = 0;
        const char *da = ValueOf(a.Data, values, Shape.DateCol, &la);
        const char *db = ValueOf(b.Data, values, Shape.DateCol, &lb);
        if ((da == nullptr) != (db == nullptr))
            return da != nullptr;
        if (da) {
            if (const int c = CompareBytes(da, la, db, lb); c != 0)
                return c > 0;
        }
        const char *ka = ValueOf(a.Data, values, Shape.Count(), &la);
        const char *kb = ValueOf(b.Data, values, Shape.Count(), &lb);
        if ((ka == nullptr) != (kb == nullptr))
            return ka == nullptr;
        if (ka) {
            if (const int c = CompareKeys(ka, la, kb, lb, Shape.Pad); c != 0)
                return c < 0;
        }
        return a.Account < b.Account;
    }
};

QString Quoted(const QByteArray &name)
{
    QString quoted = QString::fromUtf8(name);
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}

qint64 ToNumber(const char *value, unsigned long length)
{
    bool ok = false;
    const qint64 number = QByteArray::fromRawData(value, qsizetype(length)).toLongLong(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("The user list's tracking read a number it cannot take"));
    return number;
}

// Runs one statement on the reader's query and takes its rows.
TFetchedRows Fetch(TSqlQuery &query, const QString &sql)
{
    query.SetSQL({sql});
    query.Open();
    return query.TakeRows();
}

QByteArray FirstValue(const TFetchedRows &rows, int column)
{
    unsigned long length = 0;
    const char *value = rows.RowCount() > 0 ? rows.Value(0, column, &length) : nullptr;
    return value ? QByteArray(value, qsizetype(length)) : QByteArray();
}

} // namespace

// The list as kept at one tick: immutable once made, shared by the window's query that shows
// it and by the reading under way that brings the next one. Rows that the next list no longer
// has are freed with this one (Dies), so a reading still looking at it never meets a freed row.
struct TUserListGeneration : TRowSource {
    std::shared_ptr<const TShape> Shape;
    std::vector<TKeptRow> Rows;                            // list order
    std::vector<std::pair<qint32, quint32>> ByAccount;     // account, checksum; by account
    std::vector<TBucket> Buckets;                          // by range
    std::map<QString, int> FirstUnread;
    std::vector<char *> Dies;

    ~TUserListGeneration() override
    {
        for (char *block : Dies)
            std::free(block);
    }
    int RowCount() const override { return int(Rows.size()); }
    const char *Value(int row, int column, unsigned long *length) const override
    {
        return ValueOf(Rows[size_t(row)].Data, Shape->Values(), column, length);
    }
    // The kept checksum of `account`; nothing when it is not kept.
    std::optional<quint32> CrcOf(qint32 account) const
    {
        const auto found = std::lower_bound(ByAccount.begin(), ByAccount.end(), std::make_pair(account, quint32(0)));
        if (found == ByAccount.end() || found->first != account)
            return std::nullopt;
        return found->second;
    }
};

namespace {

enum class TKind { Whole, Unchanged, Changed };

// What a reading brought: the next list, made on the reader's thread, and the rows that
// only the list it was made from has.
struct TUserListDelta {
    TKind Kind = TKind::Unchanged;
    std::shared_ptr<const TUserListGeneration> Base;
    std::shared_ptr<TUserListGeneration> Next;
    std::vector<char *> Born;       // the new rows' blocks, the reading's until applied
    std::vector<char *> Retired;    // the rows of Base that Next does not have
    int RowsRead = 0;
    bool Applied = false;
    ~TUserListDelta()
    {
        if (!Applied)
            for (char *block : Born)
                std::free(block);
    }
};

using TDeltaPtr = std::shared_ptr<TUserListDelta>;

// The columns of SELECT *, and how the server sorts the login column.
std::shared_ptr<TShape> ReadShape(TSqlQuery &query)
{
    auto shape = std::make_shared<TShape>();
    shape->Columns = std::make_shared<const TFetchedRows>(Fetch(query, QStringLiteral("SELECT * FROM zeltaro_users LIMIT 0")));
    for (int c = 0; c < shape->Columns->ColumnCount(); ++c) {
        const QByteArray name = shape->Columns->ColumnName(c);
        shape->Names.push_back(name);
        if (name.compare(AccountColumn, Qt::CaseInsensitive) == 0)
            shape->AccountCol = c;
        else if (name.compare(DateColumn, Qt::CaseInsensitive) == 0)
            shape->DateCol = c;
        else if (name.compare(LoginColumn, Qt::CaseInsensitive) == 0)
            shape->LoginCol = c;
    }
    if (shape->AccountCol < 0 || shape->DateCol < 0 || shape->LoginCol < 0)
        throw EDatabaseError(QStringLiteral("The user list lacks a column its order needs"));

    const TFetchedRows login = Fetch(query, QStringLiteral(
        "SELECT CHARACTER_MAXIMUM_LENGTH, CHARACTER_SET_NAME, COLLATION_NAME FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'zeltaro_users' AND COLUMN_NAME = 'login'"));
    const QString chars = QString::fromLatin1(FirstValue(login, 0));
    const QString charset = QString::fromLatin1(FirstValue(login, 1));
    const QString collation = QString::fromLatin1(FirstValue(login, 2));
    if (!OnlyOf(chars, WordCharacter) || !OnlyOf(charset, WordCharacter) || !OnlyOf(collation, WordCharacter))
        throw EDatabaseError(QStringLiteral("The user list's login column is not a text the tracking knows"));
    const TFetchedRows pad = Fetch(query, QStringLiteral("SELECT WEIGHT_STRING(CAST('' AS CHAR CHARACTER SET %1) COLLATE %2 AS CHAR(1))")
                                              .arg(charset, collation));
    shape->Pad = FirstValue(pad, 0);

    // NULL and an empty text, and which column a value sits in, must tell rows apart.
    QStringList values, nulls;
    for (const QByteArray &name : shape->Names) {
        values << Quoted(name);
        nulls << Quoted(name) + QStringLiteral(" IS NULL");
    }
    shape->Crc = QStringLiteral("CRC32(CONCAT_WS(',', %1, CONCAT(%2)))").arg(values.join(u','), nulls.join(u','));
    shape->Key = QStringLiteral("WEIGHT_STRING(%1 AS CHAR(%2))").arg(Quoted(LoginColumn), chars);
    return shape;
}

QString RowsStatement(const TShape &shape, const QString &where)
{
    return QStringLiteral("SELECT *, %1, %2 FROM zeltaro_users %3").arg(shape.Crc, shape.Key, where);
}

// Packs the rows of a reading of RowsStatement; their blocks are the delta's until applied.
void TakeRows(const TShape &shape, const TFetchedRows &rows, TUserListDelta &delta, std::vector<TKeptRow> &into)
{
    const int count = shape.Count();
    if (rows.ColumnCount() != count + 2)
        throw EDatabaseError(QStringLiteral("The user list's columns changed while it was read"));
    for (int c = 0; c < count; ++c)
        if (rows.ColumnName(c) != shape.Names[size_t(c)])
            throw EDatabaseError(QStringLiteral("The user list's columns changed while it was read"));
    std::vector<std::pair<const char *, unsigned long>> values(size_t(count) + 1);
    into.reserve(into.size() + size_t(rows.RowCount()));
    delta.Born.reserve(delta.Born.size() + size_t(rows.RowCount()));
    for (int row = 0; row < rows.RowCount(); ++row) {
        for (int c = 0; c < count; ++c)
            values[size_t(c)].first = rows.Value(row, c, &values[size_t(c)].second);
        unsigned long crcLength = 0, keyLength = 0;
        const char *crc = rows.Value(row, count, &crcLength);
        const char *key = rows.Value(row, count + 1, &keyLength);
        if (key) {
            const auto padLength = unsigned(shape.Pad.size());
            while (padLength > 0 && keyLength >= padLength
                   && std::memcmp(key + keyLength - padLength, shape.Pad.constData(), padLength) == 0)
                keyLength -= padLength;
        }
        values[size_t(count)] = {key, keyLength};
        const auto &account = values[size_t(shape.AccountCol)];
        if (!account.first || !crc)
            throw EDatabaseError(QStringLiteral("The user list's tracking met a row without an account"));
        TKeptRow kept{qint32(ToNumber(account.first, account.second)), quint32(ToNumber(crc, crcLength)), Pack(values)};
        delta.Born.push_back(kept.Data);
        into.push_back(kept);
    }
}

void Survey(TUserListGeneration &list, const QStringList &flagColumns)
{
    const TShape &shape = *list.Shape;
    for (const QString &column : flagColumns) {
        int c = -1;
        for (int i = 0; i < shape.Count(); ++i)
            if (QString::fromUtf8(shape.Names[size_t(i)]).compare(column, Qt::CaseInsensitive) == 0)
                c = i;
        if (c < 0)
            continue;
        for (size_t row = 0; row < list.Rows.size(); ++row) {
            unsigned long length = 0;
            const char *flag = ValueOf(list.Rows[row].Data, shape.Values(), c, &length);
            if (!flag || ToNumber(flag, length) == 0) {
                list.FirstUnread[column] = int(row);
                break;
            }
        }
    }
}

std::vector<TBucket> BucketsOf(const std::vector<std::pair<qint32, quint32>> &byAccount, qint64 width)
{
    std::vector<TBucket> buckets;
    for (const auto &[account, crc] : byAccount) {
        const qint64 bucket = BucketOf(account, width);
        if (buckets.empty() || buckets.back().Bucket != bucket)
            buckets.push_back({bucket, 0, 0});
        ++buckets.back().Rows;
        buckets.back().Crc ^= crc * Mix;
    }
    return buckets;
}

// ByAccount is in order of account.
void Finish(TUserListGeneration &next, const QStringList &flagColumns)
{
    next.Buckets = BucketsOf(next.ByAccount, next.Shape->Width);
    Survey(next, flagColumns);
}

// The whole list, slice by slice of the primary key, sorted here in the list's order.
TDeltaPtr ReadWhole(TSqlQuery &query, std::shared_ptr<const TUserListGeneration> base, const QStringList &flagColumns,
                    qint64 ranges)
{
    auto delta = std::make_shared<TUserListDelta>();
    delta->Kind = TKind::Whole;
    delta->Base = std::move(base);
    if (delta->Base)
        for (const TKeptRow &row : delta->Base->Rows)
            delta->Retired.push_back(row.Data);
    const std::shared_ptr<TShape> shape = ReadShape(query);
    auto next = std::make_shared<TUserListGeneration>();
    std::optional<qint64> after;
    for (;;) {
        const QString where = after ? QStringLiteral("WHERE account_id > %1 ORDER BY account_id LIMIT %2").arg(*after).arg(SliceRows)
                                    : QStringLiteral("ORDER BY account_id LIMIT %1").arg(SliceRows);
        const TFetchedRows rows = Fetch(query, RowsStatement(*shape, where));
        TakeRows(*shape, rows, *delta, next->Rows);
        if (rows.RowCount() < SliceRows)
            break;
        after = next->Rows.back().Account;
    }
    delta->RowsRead = int(next->Rows.size());
    if (!next->Rows.empty()) {
        const qint64 spread = qint64(next->Rows.back().Account) - qint64(next->Rows.front().Account) + 1;
        shape->Width = std::max<qint64>(1, (spread + ranges - 1) / ranges);
    }
    next->Shape = shape;
    next->ByAccount.reserve(next->Rows.size());
    for (const TKeptRow &row : next->Rows)
        next->ByAccount.emplace_back(row.Account, row.Crc);
    std::sort(next->Rows.begin(), next->Rows.end(), TListOrder{*shape});
    Finish(*next, flagColumns);
    delta->Next = std::move(next);
    return delta;
}

// The oldest date still read again: the newest one kept, less the margin.
QString Boundary(const QByteArray &newest)
{
    const QString text = QString::fromLatin1(newest);
    // Wall-clock values: counted in UTC, which has no gaps.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    const QDateTime stamp(date, time, Qt::UTC);
    if (text.size() < 19 || !stamp.isValid())
        return text;
    return stamp.addSecs(-MarginSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + text.mid(19);
}

TDeltaPtr ReadChanges(TSqlQuery &query, const std::shared_ptr<const TUserListGeneration> &base, const QStringList &flagColumns)
{
    const TShape &shape = *base->Shape;
    auto delta = std::make_shared<TUserListDelta>();
    delta->Base = base;
    const int values = shape.Values();

    // The rows written lately, and those kept from then on.
    std::optional<QString> boundary;
    if (!base->Rows.empty()) {
        unsigned long length = 0;
        if (const char *newest = ValueOf(base->Rows.front().Data, values, shape.DateCol, &length))
            boundary = Boundary(QByteArray(newest, qsizetype(length)));
    }
    if (boundary && !OnlyOf(*boundary, DateCharacter))
        throw EDatabaseError(QStringLiteral("The user list's tracking met a date it cannot take"));
    std::vector<TKeptRow> head;
    TakeRows(shape, Fetch(query, RowsStatement(shape, boundary ? QStringLiteral("WHERE date_last_write >= '%1'").arg(*boundary)
                                                              : QStringLiteral("WHERE date_last_write IS NOT NULL"))),
             *delta, head);
    size_t keptHead = 0;
    if (boundary) {
        const QByteArray from = boundary->toLatin1();
        for (; keptHead < base->Rows.size(); ++keptHead) {
            unsigned long length = 0;
            const char *date = ValueOf(base->Rows[keptHead].Data, values, shape.DateCol, &length);
            if (!date || CompareBytes(date, length, from.constData(), static_cast<unsigned long>(from.size())) < 0)
                break;
        }
    }

    // What the server's checksums per range should be once the rows written lately replace
    // those kept from then on.
    std::vector<qint32> removed;
    for (size_t i = 0; i < keptHead; ++i)
        removed.push_back(base->Rows[i].Account);
    for (const TKeptRow &row : head)
        removed.push_back(row.Account);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    std::map<qint64, TBucket> expected;
    for (const TBucket &bucket : base->Buckets)
        expected.emplace(bucket.Bucket, bucket);
    for (const qint32 account : removed)
        if (const std::optional<quint32> crc = base->CrcOf(account)) {
            TBucket &bucket = expected[BucketOf(account, shape.Width)];
            --bucket.Rows;
            bucket.Crc ^= *crc * Mix;
        }
    for (const TKeptRow &row : head) {
        TBucket &bucket = expected[BucketOf(row.Account, shape.Width)];
        ++bucket.Rows;
        bucket.Crc ^= row.Crc * Mix;
    }

    const TFetchedRows evidence = Fetch(query, QStringLiteral("SELECT account_id DIV %1 AS b, COUNT(*), BIT_XOR(%2 * %3) FROM zeltaro_users GROUP BY b ORDER BY b")
                                                   .arg(shape.Width).arg(shape.Crc).arg(Mix));
    std::vector<qint64> differing;
    {
        std::map<qint64, TBucket> server;
        for (int row = 0; row < evidence.RowCount(); ++row) {
            unsigned long l0 = 0, l1 = 0, l2 = 0;
            const char *b = evidence.Value(row, 0, &l0);
            const char *n = evidence.Value(row, 1, &l1);
            const char *x = evidence.Value(row, 2, &l2);
            const qint64 bucket = ToNumber(b, l0);
            bool ok = false;
            const quint64 crc = QByteArray::fromRawData(x, qsizetype(l2)).toULongLong(&ok);
            if (!ok)
                throw EDatabaseError(QStringLiteral("The user list's tracking read a number it cannot take"));
            server.emplace(bucket, TBucket{bucket, ToNumber(n, l1), crc});
        }
        for (const auto &[bucket, agg] : expected) {
            const auto found = server.find(bucket);
            const bool empty = agg.Rows == 0 && agg.Crc == 0;
            if (found == server.end() ? !empty : !(found->second == agg))
                differing.push_back(bucket);
        }
        for (const auto &[bucket, agg] : server)
            if (!expected.contains(bucket))
                differing.push_back(bucket);
        std::sort(differing.begin(), differing.end());
    }

    const auto inDiffering = [&](qint32 account) {
        return std::binary_search(differing.begin(), differing.end(), BucketOf(account, shape.Width));
    };
    std::vector<TKeptRow> upserts;
    if (differing.empty()) {
        // Nothing but the rows written lately: unchanged when they are those kept.
        std::vector<std::pair<qint32, quint32>> was, now;
        for (size_t i = 0; i < keptHead; ++i)
            was.emplace_back(base->Rows[i].Account, base->Rows[i].Crc);
        for (const TKeptRow &row : head)
            now.emplace_back(row.Account, row.Crc);
        std::sort(was.begin(), was.end());
        std::sort(now.begin(), now.end());
        delta->RowsRead = int(head.size());
        if (was == now) {
            delta->Kind = TKind::Unchanged;
            return delta;
        }
        upserts = std::move(head);
    } else {
        // The differing ranges read whole: their rows replace every kept and lately written
        // row of theirs.
        std::vector<std::pair<qint64, qint64>> runs;
        for (const qint64 bucket : differing) {
            if (!runs.empty() && runs.back().second + 1 == bucket)
                runs.back().second = bucket;
            else
                runs.emplace_back(bucket, bucket);
        }
        std::vector<TKeptRow> ranges;
        for (size_t first = 0; first < runs.size(); first += RangesPerStatement) {
            QStringList where;
            for (size_t i = first; i < std::min(runs.size(), first + RangesPerStatement); ++i)
                where << QStringLiteral("account_id BETWEEN %1 AND %2")
                             .arg(AccountsOf(runs[i].first, shape.Width).first)
                             .arg(AccountsOf(runs[i].second, shape.Width).second);
            TakeRows(shape, Fetch(query, RowsStatement(shape, QStringLiteral("WHERE ") + where.join(QStringLiteral(" OR ")))), *delta,
                     ranges);
        }
        for (const TKeptRow &row : head)
            if (!inDiffering(row.Account))
                upserts.push_back(row);
        for (const auto &[account, crc] : base->ByAccount)
            if (inDiffering(account))
                removed.push_back(account);
        for (const TKeptRow &row : ranges) {
            upserts.push_back(row);
            removed.push_back(row.Account);
        }
        std::sort(removed.begin(), removed.end());
        removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
        delta->RowsRead = int(head.size() + ranges.size());
    }

    delta->Kind = TKind::Changed;
    auto next = std::make_shared<TUserListGeneration>();
    next->Shape = base->Shape;
    const auto isRemoved = [&](qint32 account) { return std::binary_search(removed.begin(), removed.end(), account); };
    std::sort(upserts.begin(), upserts.end(), TListOrder{shape});
    // One pass: the kept rows that stay, with the new ones merged in at their places.
    next->Rows.reserve(base->Rows.size() + upserts.size());
    const TListOrder order{shape};
    auto upsert = upserts.begin();
    for (const TKeptRow &row : base->Rows) {
        if (isRemoved(row.Account)) {
            delta->Retired.push_back(row.Data);
            continue;
        }
        for (; upsert != upserts.end() && order(*upsert, row); ++upsert)
            next->Rows.push_back(*upsert);
        next->Rows.push_back(row);
    }
    next->Rows.insert(next->Rows.end(), upsert, upserts.end());
    std::vector<std::pair<qint32, quint32>> upserted;
    for (const TKeptRow &row : upserts)
        upserted.emplace_back(row.Account, row.Crc);
    std::sort(upserted.begin(), upserted.end());
    next->ByAccount.reserve(next->Rows.size());
    for (const auto &entry : base->ByAccount)
        if (!isRemoved(entry.first))
            next->ByAccount.push_back(entry);
    const auto middle = next->ByAccount.insert(next->ByAccount.end(), upserted.begin(), upserted.end());
    std::inplace_merge(next->ByAccount.begin(), middle, next->ByAccount.end());
    Finish(*next, flagColumns);
    // Rows read but not kept (a lately written row of a range read again) go with the reading.
    std::vector<char *> kept_blocks;
    for (const TKeptRow &row : upserts)
        kept_blocks.push_back(row.Data);
    std::sort(kept_blocks.begin(), kept_blocks.end());
    std::vector<char *> born;
    for (char *block : delta->Born)
        if (std::binary_search(kept_blocks.begin(), kept_blocks.end(), block))
            born.push_back(block);
        else
            std::free(block);
    delta->Born = std::move(born);
    delta->Next = std::move(next);
    return delta;
}

} // namespace

TUserListTracker::TUserListTracker(const QStringList &flagColumns) : FFlagColumns(flagColumns) {}

TUserListTracker::~TUserListTracker()
{
    Forget();
}

void TUserListTracker::Forget()
{
    if (!FCurrent)
        return;
    // Freed with the list, once nothing shows it or reads against it any more.
    for (const TKeptRow &row : FCurrent->Rows)
        FCurrent->Dies.push_back(row.Data);
    FCurrent.reset();
}

TListFetcher::TWork TUserListTracker::Reading() const
{
    std::shared_ptr<const TUserListGeneration> base = FCurrent;
    const QStringList flagColumns = FFlagColumns;
    const qint64 ranges = std::max(1, Ranges);
    return [base, flagColumns, ranges](TSqlQuery &query, TListFetcher::TOutcome &outcome) {
        TDeltaPtr delta;
        if (base) {
            const size_t events = outcome.Events.size();
            try {
                delta = ReadChanges(query, base, flagColumns);
            } catch (const EDatabaseError &error) {
                // The server out of reach: the reading fails as a whole reading would.
                if (const auto *native = dynamic_cast<const EMySQLNativeException *>(&error); native && native->IsConnectionLost())
                    throw;
                // Anything else the changes' statements met: read the whole list instead, and
                // say only what that reading meets, as a whole reading alone would.
                outcome.Events.resize(events);
            }
        }
        if (!delta)
            delta = ReadWhole(query, base, flagColumns, ranges);
        outcome.Payload = delta;
    };
}

std::optional<TFetchedRows> TUserListTracker::Apply(const std::any &payload)
{
    const TDeltaPtr delta = std::any_cast<TDeltaPtr>(payload);
    if (delta->Base != FCurrent)
        return std::nullopt;
    switch (delta->Kind) {
    case TKind::Unchanged:
        FLast = TLastReading::Unchanged;
        break;
    case TKind::Whole:
    case TKind::Changed:
        FLast = delta->Kind == TKind::Whole ? TLastReading::Whole : TLastReading::Changed;
        if (FCurrent)
            FCurrent->Dies.insert(FCurrent->Dies.end(), delta->Retired.begin(), delta->Retired.end());
        delta->Applied = true;
        FCurrent = delta->Next;
        break;
    }
    FLastRowsRead = delta->RowsRead;
    return TFetchedRows::Over(FCurrent->Shape->Columns, FCurrent);
}

TFetchedRows TUserListTracker::Kept() const
{
    return FCurrent ? TFetchedRows::Over(FCurrent->Shape->Columns, FCurrent) : TFetchedRows();
}

TUnreadUsers TUserListTracker::Unread() const
{
    return FCurrent ? TUnreadUsers::FromFirstUnread(FCurrent->FirstUnread) : TUnreadUsers();
}
