/*
 * Runs a loopback TCP relay on a thread of its own. The constructor binds a port the system picks
 * and starts Loop, which accepts each client, opens a matching connection to the target and copies
 * bytes both ways with poll. CutAfterAnswerTo stores a marker under FMutex; the loop tests each
 * client read against it, flags that link and clears the marker, so one arming cuts one link. The
 * next server answer on a flagged link is dropped, FCuts grows and both sockets close. The
 * destructor sets FStop and writes to the wake pipe so the blocking poll returns, then joins
 * before closing descriptors.
 */
#include "tests/support/CutProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// One accepted client socket paired with its own connection to the server; CutOnAnswer is set once
// a client packet on it held the marker.
struct TLink {
    int Client;
    int Server;
    bool CutOnAnswer = false;
};

// Only the target's port is used, always on loopback; returns -1 when the connect fails.
int ConnectTo(const TServerAddress &target)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(target.Port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Whether a client's packet holds `marker`, in its text or, on a compressed link, in the text
// the packet's zlib stream unpacks to (7 bytes of header: packed length, number, unpacked length,
// 0 when the payload went unpacked).
bool Holds(const QByteArray &packet, const QByteArray &marker)
{
    if (packet.contains(marker))
        return true;
    // Fewer than 7 bytes cannot hold the header, so there is nothing to unpack.
    if (packet.size() < 7)
        return false;
    const auto byte = [&packet](int i) { return quint32(quint8(packet[i])); };
    // Both lengths are 3-byte little-endian: header bytes 0x2C 0x01 0x00 give 300.
    const quint32 packed = byte(0) | byte(1) << 8 | byte(2) << 16;
    const quint32 unpacked = byte(4) | byte(5) << 8 | byte(6) << 16;
    // A zero unpacked length means the text was already tested above; a read shorter than header
    // plus packed length holds only part of the stream and is not tested.
    if (unpacked == 0 || packet.size() < qsizetype(7 + packed))
        return false;
    // qUncompress expects a 4-byte big-endian size before the zlib data: an unpacked length of 300
    // becomes 00 00 01 2C.
    QByteArray stream(4, '\0');
    stream[0] = char(unpacked >> 24);
    stream[1] = char(unpacked >> 16);
    stream[2] = char(unpacked >> 8);
    stream[3] = char(unpacked);
    stream += packet.mid(7, packed);
    return qUncompress(stream).contains(marker);
}

// send may write only part of the data, so it loops; MSG_NOSIGNAL makes a closed peer return an
// error rather than raise SIGPIPE in the test program.
bool SendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

TCutProxy::TCutProxy(const TServerAddress &target) : FTarget(target)
{
    // The address is left with port 0, so bind takes a free port and getsockname reads it back
    // into addr.
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(FListener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(FListener, 16) != 0
        || ::getsockname(FListener, reinterpret_cast<sockaddr *>(&addr), &length) != 0 || ::pipe(FWake) != 0)
        throw std::runtime_error("the cutting proxy cannot listen");
    FPort = ntohs(addr.sin_port);
    // The thread starts last, after every field that Loop reads has been set.
    FThread = std::thread([this] { Loop(); });
}

TCutProxy::~TCutProxy()
{
    FStop = true;
    // poll waits with no timeout, so this byte is what wakes the loop to see FStop.
    const char byte = 0;
    (void)!::write(FWake[1], &byte, 1);
    FThread.join();
    ::close(FListener);
    ::close(FWake[0]);
    ::close(FWake[1]);
}

// The target's other settings are kept; host and port now point at the proxy, and Socket is
// emptied.
TServerAddress TCutProxy::Address() const
{
    TServerAddress address = FTarget;
    address.Host = QStringLiteral("127.0.0.1");
    address.Port = FPort;
    address.Socket.clear();
    return address;
}

// Replaces any earlier marker that no packet has matched yet.
void TCutProxy::CutAfterAnswerTo(const QByteArray &marker)
{
    std::lock_guard lock(FMutex);
    FMarker = marker;
}

void TCutProxy::Loop()
{
    std::vector<TLink> links;
    const auto drop = [&links](size_t i) {
        ::close(links[i].Client);
        ::close(links[i].Server);
        links.erase(links.begin() + qsizetype(i));
    };
    char buffer[65536];
    while (!FStop) {
        // Rebuilt on every turn: listener at 0, wake pipe at 1, then link i has its client at 2+2i
        // and its server at 3+2i.
        std::vector<pollfd> fds{{FListener, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        for (const TLink &link : links) {
            fds.push_back({link.Client, POLLIN, 0});
            fds.push_back({link.Server, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, simply retries; the loop condition
        // checks FStop first.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(FListener, nullptr, nullptr);
            if (client >= 0) {
                // When the target refuses, the client is closed at once.
                const int server = ConnectTo(FTarget);
                if (server < 0)
                    ::close(client);
                else
                    links.push_back({client, server});
            }
        }
        // Backwards, so that a dropped link does not shift the ones still to look at.
        for (size_t i = links.size(); i-- > 0;) {
            const size_t slot = 2 + 2 * i;
            // A link accepted during this turn has no slots yet: with one older link fds has 4
            // entries, so the new link at i=1 needs slot 4 and is skipped.
            if (slot + 1 >= fds.size())
                continue;
            const bool fromClient = fds[slot].revents & (POLLIN | POLLHUP | POLLERR);
            const bool fromServer = fds[slot + 1].revents & (POLLIN | POLLHUP | POLLERR);
            bool alive = true;
            if (fromClient) {
                const ssize_t n = ::recv(links[i].Client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    alive = false;
                } else {
                    {
                        std::lock_guard lock(FMutex);
                        // The marker is searched only within this one read; clearing it means only
                        // the first matching packet flags a link.
                        if (!FMarker.isEmpty() && Holds(QByteArray::fromRawData(buffer, n), FMarker)) {
                            links[i].CutOnAnswer = true;
                            FMarker.clear();
                        }
                    }
                    // The marked packet is still forwarded, so the server runs the statement.
                    alive = SendAll(links[i].Server, buffer, n);
                }
            }
            if (alive && fromServer) {
                const ssize_t n = ::recv(links[i].Server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    alive = false;
                } else if (links[i].CutOnAnswer) {
                    // The answer in the buffer is discarded and the link is dropped below.
                    ++FCuts;
                    alive = false;
                } else {
                    alive = SendAll(links[i].Client, buffer, n);
                }
            }
            if (!alive)
                drop(i);
        }
    }
    // Links still open when the loop stops are closed.
    for (size_t i = links.size(); i-- > 0;)
        drop(i);
}
