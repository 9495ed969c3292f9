// Windows has no server instances of a test's own: they are started by the project's shell
// script. The cases that need one skip first (ZELTARO_NEEDS_PRIVATE_SERVER); one that does not
// fails here, saying why, rather than running against nothing.
#include "tests/support/TestServer.h"

#include <stdexcept>

namespace {
[[noreturn]] void NotHere()
{
    throw std::runtime_error("a server instance of the test's own is started by scripts/db, which a Windows program cannot run");
}
} // namespace

TPrivateServer::TPrivateServer(const QString &name, const QString &tlsHost) : FName(name), FTlsHost(tlsHost) { NotHere(); }
TPrivateServer::~TPrivateServer() = default;
void TPrivateServer::Start() { NotHere(); }
void TPrivateServer::Stop() { NotHere(); }
TServerAddress TPrivateServer::Address() const { NotHere(); }
QString TPrivateServer::Folder() const { NotHere(); }
qint64 TPrivateServer::Pid() const { NotHere(); }
void TPrivateServer::Freeze(std::chrono::milliseconds) { NotHere(); }
void TPrivateServer::Thaw() { NotHere(); }
