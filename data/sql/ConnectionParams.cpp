// The connection's Name=Value parameter list and its file.
#include "data/sql/SqlConnection.h"

#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "platform/FileIo.h"

namespace {

// Index of the line that names `name`, without regard to case; -1 when none does.
qsizetype FindParam(const QStringList &params, QStringView name)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QString &line = params[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq == name.size() && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QString TSqlConnection::Param(const QString &name) const
{
    const qsizetype i = FindParam(FParams, name);
    return i < 0 ? QString() : FParams[i].mid(name.size() + 1);
}

bool TSqlConnection::HasParam(const QString &name) const
{
    return FindParam(FParams, name) >= 0;
}

void TSqlConnection::LoadParamsFromFile(const QString &path)
{
    QByteArray bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const EInOutError &error) {
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, error.Message()), error.ErrorCode());
    }
    // Unlike the console's own files, this one is written by whoever runs the desktops, with
    // any editor: a byte-order mark names its encoding (else it is in the locale's) and a lone
    // CR ends a line too.
    FParams = SplitTextLines(DecodeMarkedOrLocal(bytes), TLineEnds::CrLfCrOrLf);
}
