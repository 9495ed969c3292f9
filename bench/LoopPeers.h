#pragma once
// The peers of the console's loop: each is built on a database name and the compression
// setting, Start() connects and sets up what the console would have on screen, and Run() is one
// measured step (a user-list tick, or one rebuild of the conversation).
#include "bench/BenchSupport.h"

#include <QAbstractItemView>
#include <QImage>
#include <memory>
#include <string>

class TLoopPeer {
public:
    virtual ~TLoopPeer() = default;
    virtual std::string Name() const = 0;
    virtual void Start() = 0;
    virtual void Run() = 0;
    long long Rows() const { return FRows; }

protected:
    long long FRows = 0;
};

class TTickPeer : public TLoopPeer {
public:
    // After a run: the account the list stopped on and whether an unread row was met on the way.
    int SelectedAccount() const { return FSelectedAccount; }
    bool NewMessage() const { return FNewMessage; }
    // The grid that shows the list; none for the peer that draws nothing.
    virtual QAbstractItemView *Grid() const { return nullptr; }

protected:
    int FSelectedAccount = 0;
    bool FNewMessage = false;
};

class TConversationPeer : public TLoopPeer {
public:
    // The conversation as the view holds it: every line ended by CR LF, in UTF-8.
    virtual std::string Text() const = 0;
};

// The size of the page painted in every tick (the grid's area inside its headers and scroll
// bars): the user grid's in the console's window as it opens, for the peer that has no window
// of its own (--check prints both).
constexpr int PageWidth = 203;
constexpr int PageHeight = 548;
bool HasFuchsia(const QImage &image);
// What the event loop does once a handler returns: posted events, then the dirty regions of the
// shown windows painted (into the offscreen platform's backing store).
void ReturnToEventLoop();

// ---- the bare client library ------------------------------------------------------------------

// Fetches the list and walks it, reading the account and the read flag of every row by column
// index, until the remembered account; nothing is drawn.
class TTickRaw : public TTickPeer {
public:
    TTickRaw(std::string database, bool compress);
    ~TTickRaw() override;
    std::string Name() const override { return "raw"; }
    void Start() override;
    void Run() override;

private:
    std::string FDatabase;
    bool FCompress;
    MYSQL *FMysql = nullptr;
    std::string FSql;
};

// Fetches the conversation and writes its lines as UTF-8 bytes, the dates rearranged from the
// server's text into the regional layout (day.month.year hours:minutes:seconds).
class TConversationRaw : public TConversationPeer {
public:
    TConversationRaw(std::string database, bool compress);
    ~TConversationRaw() override;
    std::string Name() const override { return "raw"; }
    void Start() override;
    void Run() override;
    std::string Text() const override { return FText; }

private:
    std::string FDatabase;
    bool FCompress;
    MYSQL *FMysql = nullptr;
    std::string FSql;
    std::string FText;
};

// ---- Qt's own MySQL driver --------------------------------------------------------------------

// A QSqlQueryModel in a shown QTableView: re-queried, walked through the model, the row
// selected, and the visible page repainted with unread rows in fuchsia through the model's
// background role.
class TTickQt : public TTickPeer {
public:
    TTickQt(std::string database, bool compress);
    ~TTickQt() override;
    std::string Name() const override { return "Qt"; }
    void Start() override;
    void Run() override;
    QAbstractItemView *Grid() const override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// QSqlQuery (prepared, the account bound) building the same lines as a QString.
class TConversationQt : public TConversationPeer {
public:
    TConversationQt(std::string database, bool compress);
    ~TConversationQt() override;
    std::string Name() const override { return "Qt"; }
    void Start() override;
    void Run() override;
    std::string Text() const override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// ---- ours ---------------------------------------------------------------------------------------

class TConsole;
class TStallProbe;

// The console's window as its list's timer runs it: the tick starts the list's reading, the
// reading runs on its own thread, and the window applies the rows when they arrive (the walk to
// the selected user, the tick's end); then the event loop repaints the grid's visible page (the
// draw hook painting unread rows fuchsia). One run ends when all of it is done.
class TTickOurs : public TTickPeer {
public:
    TTickOurs(std::string database, bool compress);
    ~TTickOurs() override;
    std::string Name() const override { return "ours"; }
    void Start() override;
    void Run() override;
    QAbstractItemView *Grid() const override;
    // The longest time the event loop did not run during the last run (stall peers only).
    double LongestStall() const { return FLongestStall; }

protected:
    enum class TPath { Fetched, Synchronous };
    // One tick started from the event loop, as its timer starts it, with `probe` (if any)
    // running from before it starts until the repaint is done.
    void Tick(TPath path, TStallProbe *probe);
    double FLongestStall = 0;

private:
    std::string FDatabase;
    bool FCompress;
    std::unique_ptr<TConsole> FConsole;
};

// The tick above with the stall probe on the interface thread.
class TStallTickOurs : public TTickOurs {
public:
    TStallTickOurs(std::string database, bool compress);
    ~TStallTickOurs() override;
    void Run() override;

private:
    std::unique_ptr<TStallProbe> FProbe;
};

// The synchronous path the console had before its list was read on a thread of its own, with
// the same probe: UserRefresh re-queries on the window's own connection and walks, all on the
// interface thread, then the event loop repaints.
class TStallTickSynchronous : public TTickOurs {
public:
    TStallTickSynchronous(std::string database, bool compress);
    ~TStallTickSynchronous() override;
    std::string Name() const override { return "synchronous"; }
    void Run() override;

private:
    std::unique_ptr<TStallProbe> FProbe;
};

// The console's window: MessageRefresh of the selected user, then the event loop carries out
// the scroll to the bottom.
class TConversationOurs : public TConversationPeer {
public:
    TConversationOurs(std::string database, bool compress);
    ~TConversationOurs() override;
    std::string Name() const override { return "ours"; }
    void Start() override;
    void Run() override;
    std::string Text() const override;

private:
    std::string FDatabase;
    bool FCompress;
    std::unique_ptr<TConsole> FConsole;
};
