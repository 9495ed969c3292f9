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
    if (!QFile::link(SystemClientLibrary(), Path() + ClientLibraryFileName))
        throw std::runtime_error("cannot link the client library into the executable folder");
}
