#pragma once

// Shuts both directions of a connected socket that someone else owns and will close: a read
// waiting on it, on any thread, returns at once.
void ShutDownSocket(int socket);
