// Server instances of a test's own, started and stopped with the project's scripts/db and
// frozen with SIGSTOP: Linux only, for the shell script and the signals.
#include "tests/support/TestServer.h"
#include "tests/support/ThreadsStopped.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace {

// Builds the exception to throw from a QString message.
std::runtime_error Failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

} // namespace

namespace {
// Runs scripts/db through bash with the build folder in the environment, waiting up to two
// minutes; a timeout, a crash or a non-zero exit throws with the script's merged output.
void RunDbScript(const QString &verb, const QString &name, const QString &tlsHost = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELTARO_BUILD_DIR"), BuildDir());
    // An inherited TLS host is removed first, so it applies only when tlsHost is given.
    env.remove(QStringLiteral("ZELTARO_DB_TLS_HOST"));
    if (!tlsHost.isEmpty())
        env.insert(QStringLiteral("ZELTARO_DB_TLS_HOST"), tlsHost);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("bash"), {SourceDir() + QStringLiteral("/scripts/db"), verb, name});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Failure(QStringLiteral("scripts/db %1 %2 failed: %3").arg(verb, name, QString::fromLocal8Bit(process.readAll())));
}
} // namespace

TPrivateServer::TPrivateServer(const QString &name, const QString &tlsHost) : FName(name), FTlsHost(tlsHost) { Start(); }

// Thaw first so that a frozen server resumes before the stop script runs; errors are swallowed
// because a destructor must not throw.
TPrivateServer::~TPrivateServer()
{
    Thaw();
    try {
        Stop();
    } catch (...) {
    }
}

void TPrivateServer::Start() { RunDbScript(QStringLiteral("start"), FName, FTlsHost); }
void TPrivateServer::Stop() { RunDbScript(QStringLiteral("stop"), FName); }
TServerAddress TPrivateServer::Address() const { return TestServerAddress(FName); }
QString TPrivateServer::Folder() const { return BuildDir() + QStringLiteral("/mariadb-") + FName; }

qint64 TPrivateServer::Pid() const
{
    QFile file(Folder() + QStringLiteral("/mariadbd.pid"));
    // A missing or unreadable file and text that is not a number both give 0, which is reported as
    // a failure.
    const qint64 pid = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed().toLongLong() : 0;
    if (pid <= 0)
        throw Failure(QStringLiteral("the private MariaDB '%1' has no pid file").arg(FName));
    return pid;
}

void TPrivateServer::Freeze(std::chrono::milliseconds thawAfter)
{
    // Ends any earlier thawer thread, since assigning a new thread to a joinable FThawer would
    // terminate the program.
    Thaw();
    const qint64 pid = Pid();
    ::kill(pid_t(pid), SIGSTOP);
    // Polls once a millisecond, up to 2000 times, until every thread of the process has stopped;
    // otherwise the process is resumed and an error is thrown.
    for (int i = 0; i < 2000 && !AllThreadsStopped(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!AllThreadsStopped(pid)) {
        ::kill(pid_t(pid), SIGCONT);
        throw Failure(QStringLiteral("the private MariaDB '%1' did not stop").arg(FName));
    }
    {
        const std::lock_guard lock(FFrozenGuard);
        FFrozen = true;
    }
    // Waits for thawAfter or until Thaw clears FFrozen, and sends SIGCONT in either case.
    FThawer = std::thread([this, pid, thawAfter] {
        std::unique_lock lock(FFrozenGuard);
        FThawed.wait_for(lock, thawAfter, [this] { return !FFrozen; });
        FFrozen = false;
        ::kill(pid_t(pid), SIGCONT);
    });
}

void TPrivateServer::Thaw()
{
    {
        const std::lock_guard lock(FFrozenGuard);
        // Cleared under the lock so the waiting predicate sees it; the join below returns only
        // after SIGCONT has been sent.
        FFrozen = false;
    }
    FThawed.notify_all();
    if (FThawer.joinable())
        FThawer.join();
}

