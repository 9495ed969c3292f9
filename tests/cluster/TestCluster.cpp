/*
 * Drives a Galera test cluster by running the scripts/db cluster script to start it and to kill or
 * rejoin a node, and reads the cluster's addresses from the env file that script leaves in the
 * cluster's directory. Node processes are found through their pid files and /proc. This lets
 * KillDuringStatement freeze a node, watch /proc/net/tcp for a client's unread bytes on the node's
 * port, and kill the node while the caller's act runs. Which node holds a database's sessions is
 * asked of each running node's processlist in turn. TClusterDatabase makes and drops a randomly
 * named database through the proxy, and TNodeReader turns on causal reads for its session.
 */
#include "tests/cluster/TestCluster.h"

#include "tests/support/ThreadsStopped.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

std::runtime_error Failure(const QString &text) { return std::runtime_error(text.toStdString()); }

// Whether a client's bytes wait unread in an established socket of the local TCP port `port`.
bool UnreadBytesAt(int port)
{
    // Only the IPv4 table is read; sockets listed in /proc/net/tcp6 are not looked at.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);      // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        // Each row holds the slot, local and remote address:port in hex, the state in hex and
        // tx_queue:rx_queue in hex; the rest of the row is ignored. Example: a local field ending
        // ":0CEA" is port 3306.
        fields >> slot >> local >> remote >> state >> queues;
        const auto colon = local.rfind(':');
        // State "01" is an established connection, so listening and closing sockets are skipped.
        if (colon == std::string::npos || state != "01")
            continue;
        if (std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        const auto split = queues.find(':');
        // The part after the colon is the receive queue, the bytes the node has not read yet:
        // "00000000:0000001B" means 27 bytes wait, so this returns true.
        if (split != std::string::npos && std::stoul(queues.substr(split + 1), nullptr, 16) > 0)
            return true;
    }
    return false;
}

// A process that has ended but not been reaped still answers kill(pid, 0).
bool Alive(qint64 pid)
{
    // Signal 0 only checks that the pid exists and may be signalled; a pid of 0 or less is refused
    // first, since kill() would then address a process group.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The state letter follows ") ", found from the last ')' because the command name may itself
    // hold parentheses; "1234 (mariadbd) S ..." gives "S", alive, and "Z" counts as dead.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

} // namespace

TTestCluster::TTestCluster(const QString &name) : FName(name) {}

void TTestCluster::RunScript(const QStringList &args) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZELTARO_BUILD_DIR"_s, BuildDir());
    process.setProcessEnvironment(env);
    process.start(u"bash"_s, QStringList{SourceDir() + u"/scripts/db"_s, u"cluster"_s} + args + QStringList{FName});
    // Waits up to five minutes; a timeout, crash or non-zero exit throws with the script's merged
    // output.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Failure(u"scripts/db cluster %1 %2 failed: %3"_s.arg(args.join(u' '), FName, QString::fromLocal8Bit(process.readAll())));
}

void TTestCluster::Start() { RunScript({u"start"_s}); }
void TTestCluster::Kill(int node) { RunScript({u"kill"_s, QString::number(node)}); }
void TTestCluster::Rejoin(int node) { RunScript({u"rejoin"_s, QString::number(node)}); }

QString TTestCluster::Dir() const { return BuildDir() + u"/galera-"_s + FName; }

// 0 when the pid file cannot be opened, which Alive reads as not running.
qint64 TTestCluster::Pid(int node) const
{
    QFile file(Dir() + u"/node%1/mariadbd.pid"_s.arg(node));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

bool TTestCluster::Running(int node) const { return Alive(Pid(node)); }

std::vector<int> TTestCluster::RunningNodes() const
{
    std::vector<int> nodes;
    for (int n = 1; n <= NodeCount; ++n)
        if (Running(n))
            nodes.push_back(n);
    return nodes;
}

// Returns the text after "KEY=" on the first line that starts with it; throws when the env file is
// missing or has no such line.
QString TTestCluster::EnvValue(const QString &key) const
{
    QFile file(Dir() + u"/env"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(u"the cluster '%1' is not running (no %2); start it with scripts/db cluster start %1"_s.arg(FName, file.fileName()));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    throw Failure(u"%1 names no %2"_s.arg(file.fileName(), key));
}

TServerAddress TTestCluster::Proxy() const
{
    TServerAddress address;
    address.Host = EnvValue(u"ZELTARO_CLUSTER_HOST"_s);
    address.Port = EnvValue(u"ZELTARO_CLUSTER_PROXY_PORT"_s).toInt();
    address.User = EnvValue(u"ZELTARO_CLUSTER_USER"_s);
    address.Password = EnvValue(u"ZELTARO_CLUSTER_PASSWORD"_s);
    return address;
}

TServerAddress TTestCluster::Node(int node) const
{
    // Host, user and password are the proxy's; only the port and socket are the node's own.
    TServerAddress address = Proxy();
    address.Port = EnvValue(u"ZELTARO_CLUSTER_NODE%1_PORT"_s.arg(node)).toInt();
    address.Socket = EnvValue(u"ZELTARO_CLUSTER_NODE%1_SOCKET"_s.arg(node));
    return address;
}

QString TTestCluster::HostList() const { return EnvValue(u"ZELTARO_CLUSTER_HOSTS"_s); }

std::optional<int> TTestCluster::NodeServing(const QString &database) const
{
    // Returns the first running node with such a session; later nodes are not asked.
    for (int n : RunningNodes()) {
        TAdminConnection admin(Node(n));
        const QByteArray sessions = admin.Scalar(
            u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> CONNECTION_ID()"_s.arg(database));
        if (sessions.toInt() > 0)
            return n;
    }
    return std::nullopt;
}

std::optional<int> TTestCluster::NodeHoldingSession(const QString &database, unsigned long sessionId) const
{
    std::optional<int> holder;
    for (int n : RunningNodes()) {
        TAdminConnection admin(Node(n));
        const QByteArray sessions = admin.Scalar(
            u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID = %2"_s.arg(database).arg(sessionId));
        if (sessions.toInt() == 0)
            continue;
        // Session ids are numbered per node, so a second holder makes the answer ambiguous and
        // nothing is returned.
        if (holder)
            return std::nullopt;
        holder = n;
    }
    return holder;
}

bool TTestCluster::KillDuringStatement(int node, const std::function<void()> &act)
{
    const qint64 pid = Pid(node);
    const int port = Node(node).Port;
    if (!Alive(pid))
        throw Failure(u"node %1 is not running"_s.arg(node));
    ::kill(pid_t(pid), SIGSTOP);
    // Waits up to about a second for every thread to stop; otherwise the node is resumed and the
    // call throws.
    for (int i = 0; i < 1000 && !AllThreadsStopped(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!AllThreadsStopped(pid)) {
        ::kill(pid_t(pid), SIGCONT);
        throw Failure(u"node %1 did not stop"_s.arg(node));
    }
    std::atomic<bool> seen = false;
    // The watcher needs its own thread because act blocks this one until the console's statement
    // returns, which cannot happen while the node is stopped.
    std::thread killer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (UnreadBytesAt(port)) {
                seen = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(pid_t(pid), SIGKILL);
    });
    try {
        act();
    } catch (...) {
        killer.join();
        throw;
    }
    killer.join();
    // Waits up to two seconds for the process to vanish, without throwing if it has not.
    for (int i = 0; i < 200 && Alive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return seen;
}

void TTestCluster::Isolate(int node, bool isolated)
{
    TAdminConnection admin(Node(node));
    admin.Exec(u"SET GLOBAL wsrep_provider_options = 'gmcast.isolate=%1'"_s.arg(isolated ? 1 : 0));
    // Cut off, the node leaves the primary component within the failure-detection time; back,
    // it catches up and says so.
    for (int i = 0; i < 600; ++i) {
        const bool ready = admin.Scalar(u"SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS"
                                        " WHERE VARIABLE_NAME = 'WSREP_READY'"_s) == "ON";
        const bool synced = admin.Scalar(u"SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS"
                                         " WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT'"_s) == "Synced";
        // Cut off, it is enough that WSREP_READY leaves ON; back, the node must be both ready and
        // Synced. Polls every 100 ms, 600 times.
        if (isolated ? !ready : (ready && synced))
            return;
        QThread::msleep(100);
    }
    throw Failure(u"node %1 did not %2 within 60 s"_s.arg(node).arg(isolated ? u"leave the cluster"_s : u"join again"_s));
}

TClusterDatabase::TClusterDatabase(TTestCluster &cluster) : FCluster(cluster)
{
    // "zt_" and 64 random bits as 16 zero-padded hex digits, e.g. zt_00000000000000ff for 255.
    FName = u"zt_%1"_s.arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    TAdminConnection(FCluster.Proxy()).Exec(u"CREATE DATABASE `%1` CHARACTER SET utf8mb4"_s.arg(FName));
    QFile schema(SourceDir() + u"/data/schema.sql"_s);
    if (!schema.open(QIODevice::ReadOnly))
        throw Failure(u"cannot read data/schema.sql"_s);
    Exec(QString::fromUtf8(schema.readAll()));
}

TClusterDatabase::~TClusterDatabase()
{
    try {
        // Failures are swallowed, since a destructor that throws during unwinding would end the
        // program.
        TAdminConnection(FCluster.Proxy()).Exec(u"DROP DATABASE IF EXISTS `%1`"_s.arg(FName));
    } catch (...) {
        // A cluster left without a live node keeps the database to its next start.
    }
}

void TClusterDatabase::Exec(const QString &sql) const
{
    TAdminConnection(FCluster.Proxy(), FName).Exec(sql);
}

TNodeReader::TNodeReader(const TTestCluster &cluster, int node) : FAdmin(cluster.Node(node))
{
    // Makes this session's reads wait until the node has applied every write the cluster committed
    // before them.
    FAdmin.Exec(u"SET SESSION wsrep_sync_wait = 1"_s);
}
