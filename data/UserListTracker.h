#pragma once
// The user list kept between ticks and brought up to date from what changed on the server,
// instead of read whole every time: the rows written since the newest one kept (through the
// list's own index on date_last_write), and, for what no date reveals (a read flag set by
// another console, a user deleted, a login changed, a date moved back), checksums of the rows
// per range of account numbers computed by the server and compared with those of the rows
// kept; only the ranges that differ are read again. The rows are kept in the list's order,
// which the server's own sort keys (WEIGHT_STRING of the login) let us keep without sorting
// the texts here.
#include "data/ListFetcher.h"
#include "data/UnreadUsers.h"
#include "data/sql/FetchedRows.h"

#include <QByteArray>
#include <QStringList>
#include <any>
#include <memory>

class TSqlQuery;
struct TUserListGeneration;

class TUserListTracker {
public:
    // `flagColumns`: the read-flag columns the kept rows are surveyed for.
    explicit TUserListTracker(const QStringList &flagColumns);
    ~TUserListTracker();
    TUserListTracker(const TUserListTracker &) = delete;
    TUserListTracker &operator=(const TUserListTracker &) = delete;

    // The next reading, to run on a reader's thread (or here, on the window's query): the
    // whole list when nothing is kept, else what changed since the list kept now. It reads
    // nothing kept that the interface thread may change meanwhile.
    TListFetcher::TWork Reading() const;
    // The list brought up to date by a reading's payload: the rows to show (the first one
    // current, as a list read afresh). Nothing when the reading was made against another
    // list than the one kept now (a reading overtaken by one made here).
    std::optional<TFetchedRows> Apply(const std::any &payload);
    // The rows kept now, every column of the list's statement (for a comparison with a list
    // read whole); empty when nothing is kept.
    TFetchedRows Kept() const;
    // Where the kept rows' unread users are.
    TUnreadUsers Unread() const;
    // Nothing kept any more: the next reading reads the whole list (after an error, a lost
    // link, or a list shown from elsewhere).
    void Forget();
    bool Keeping() const { return FCurrent != nullptr; }
    // About how many ranges of accounts the server's checksums are taken over (fixed at each
    // reading of the whole list).
    int Ranges = 4096;
    // How the last applied reading went, for the benchmarks and the tests.
    enum class TLastReading { None, Whole, Unchanged, Changed };
    TLastReading LastReading() const { return FLast; }
    // Rows the last applied reading brought (besides the checksums).
    int LastRowsRead() const { return FLastRowsRead; }

private:
    QStringList FFlagColumns;
    std::shared_ptr<TUserListGeneration> FCurrent;
    TLastReading FLast = TLastReading::None;
    int FLastRowsRead = 0;
};
