// The private servers of scripts/db: an instance must start even when the port it had chosen
// has been taken meanwhile by a socket that does not listen (a client's local port, say).
#include "tests/support/TestServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(PrivateServer, StartsOnAnotherPortWhenItsOwnIsTaken)
{
    TPrivateServer server(QStringLiteral("support-port"));
    const int oldPort = server.Address().Port;
    server.Stop();

    // Bound but not listening: a connection to it is refused, yet the server cannot bind it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(oldPort));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    EXPECT_NO_THROW(server.Start());
    const TServerAddress now = server.Address();
    EXPECT_NE(now.Port, oldPort);
    EXPECT_EQ(TAdminConnection(now).Scalar(QStringLiteral("SELECT 1")), QByteArray("1"));
    ::close(fd);
}

// Ports are chosen below the system's range of local ports for outgoing connections, which
// every client of the test servers draws from.
TEST(PrivateServer, PortIsOutsideTheEphemeralRange)
{
    TPrivateServer server(QStringLiteral("support-range"));
    int low = 32768, high = 60999;
    if (FILE *range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%d %d", &low, &high) != 2)
            low = 32768, high = 60999;
        std::fclose(range);
    }
    const int port = server.Address().Port;
    EXPECT_TRUE(port < low || port > high) << port << " in " << low << "-" << high;
}

// A server that starts removes every "#sql..." file in its temporary folder. Instances that
// share one (/tmp) delete each other's temporary tables while one of them is being installed,
// which fails that installation now and then; each keeps its own.
TEST(PrivateServer, EachInstanceHasATemporaryFolderOfItsOwn)
{
    TPrivateServer first(QStringLiteral("support-tmp-a"));
    TPrivateServer second(QStringLiteral("support-tmp-b"));
    const QString firstTmp = QString::fromUtf8(TAdminConnection(first.Address()).Scalar(QStringLiteral("SELECT @@tmpdir")));
    const QString secondTmp = QString::fromUtf8(TAdminConnection(second.Address()).Scalar(QStringLiteral("SELECT @@tmpdir")));
    EXPECT_TRUE(firstTmp.endsWith(QStringLiteral("/mariadb-support-tmp-a/tmp"))) << firstTmp.toStdString();
    EXPECT_TRUE(secondTmp.endsWith(QStringLiteral("/mariadb-support-tmp-b/tmp"))) << secondTmp.toStdString();
    const QString mainTmp = QString::fromUtf8(TAdminConnection(TestServerAddress()).Scalar(QStringLiteral("SELECT @@tmpdir")));
    EXPECT_NE(mainTmp, QStringLiteral("/tmp"));
}
