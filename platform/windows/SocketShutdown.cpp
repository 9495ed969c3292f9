#include "platform/SocketShutdown.h"

#include <winsock2.h>

void ShutDownSocket(int socket)
{
    // The client library's sockets are Winsock handles, which are small numbers.
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}
