#pragma once
// The Galera cluster that scripts/db runs for a test ("scripts/db cluster ... NAME"): its
// addresses, its nodes' processes, and the ways a test breaks them.
#include "tests/support/TestServer.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TTestCluster {
public:
    static constexpr int NodeCount = 3;

    explicit TTestCluster(const QString &name);

    // scripts/db cluster start: makes the cluster on first use, starts whatever is not running
    // (so it also brings back a node an earlier case left dead) and the proxy.
    void Start();
    // scripts/db cluster kill N / rejoin N.
    void Kill(int node);
    void Rejoin(int node);
    bool Running(int node) const;
    std::vector<int> RunningNodes() const;

    TServerAddress Proxy() const;
    TServerAddress Node(int node) const;
    // "127.0.0.1:p1,127.0.0.1:p2,127.0.0.1:p3": the nodes as one Server value.
    QString HostList() const;

    // The node that holds the one session on `database` other than the asking one's; nothing
    // when no running node holds one.
    std::optional<int> NodeServing(const QString &database) const;
    // The node that holds the session `sessionId` in `database`; none when no running node,
    // or more than one, has a session of that number there.
    std::optional<int> NodeHoldingSession(const QString &database, unsigned long sessionId) const;

    // Stops node `node` (SIGSTOP) so that it takes no more bytes from its clients, runs `act`,
    // and, from another thread, kills the node (SIGKILL) as soon as a client's statement sits
    // unread in one of its sockets: the node dies while the statement is on its way to being
    // run, never before it was sent and never after it was run. Returns whether such a
    // statement was seen before the node was killed (after 20 s it is killed regardless).
    bool KillDuringStatement(int node, const std::function<void()> &act);

    // Cuts the node off from the others without stopping it (it stays up, answers
    // connections, and refuses statements while it is not part of the primary component), and
    // joins it again.
    void Isolate(int node, bool isolated);

private:
    void RunScript(const QStringList &args) const;
    QString Dir() const;
    qint64 Pid(int node) const;
    QString EnvValue(const QString &key) const;

    QString FName;
};

// A database made from data/schema.sql through the proxy, reached by no session of the test's
// own once made (so that the console's is the only one on it), dropped at the end.
class TClusterDatabase {
public:
    explicit TClusterDatabase(TTestCluster &cluster);
    ~TClusterDatabase();
    const QString &Name() const { return FName; }
    // `sql` through the proxy (to whichever node it sends to) with `db` as the database.
    void Exec(const QString &sql) const;

private:
    TTestCluster &FCluster;
    QString FName;
};

// An administrative connection to one node that reads with causal consistency: a read sees
// every write the cluster committed before it.
class TNodeReader {
public:
    TNodeReader(const TTestCluster &cluster, int node);
    QByteArray Scalar(const QString &sql) { return FAdmin.Scalar(sql); }
    void Exec(const QString &sql) { FAdmin.Exec(sql); }

private:
    TAdminConnection FAdmin;
};
