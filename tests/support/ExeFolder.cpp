#include "tests/support/ExeFolder.h"

#include "data/UnitDM.h"
#include "tests/support/TestServer.h"

#include <QFile>
#include <stdexcept>

TExeFolder::TExeFolder()
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary executable folder");
}

void TExeFolder::WriteConnectionFile(const QStringList &lines) const
{
    WriteLinesFile(Path() + ConnectionFileName, lines);
}

void TExeFolder::LinkClientLibrary() const
{
#ifdef _WIN32
    // A link on Windows is a shortcut file, which the loader does not follow: a copy.
    if (!QFile::copy(SystemClientLibrary(), Path() + ClientLibraryFileName))
#else
    if (!QFile::link(SystemClientLibrary(), Path() + ClientLibraryFileName))
#endif
        throw std::runtime_error("cannot link the client library into the executable folder");
}
