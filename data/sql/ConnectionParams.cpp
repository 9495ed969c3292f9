// The connection's Name=Value parameter list and its file.
#include "data/sql/SqlConnection.h"

#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "platform/FileIo.h"

#include <cerrno>

namespace {

// A parameter file is a dozen short lines; one of this size is something else.
constexpr qint64 ParamFileMaxBytes = 64 * 1024;

const QString KCannotOpen = QStringLiteral("Cannot open file \"%1\". %2");
const QString KCannotUse = QStringLiteral("Cannot use file \"%1\". %2");
const QString KNulInLine = QStringLiteral("Line %1 holds a NUL character, at which its value would end");
const QString KParamsRefused = QStringLiteral("Not connected: the connection parameter file \"%1\" is not usable (%2)");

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
    // Whatever the file is, a failure below leaves no refusal of an earlier file behind it.
    FParamsRefused.clear();
    // A file that is there but is no parameter file is no choice of a server either: the list
    // is emptied and the connection refuses to open, saying why, rather than connecting to the
    // client library's defaults and repairing that connection's failure as if a server were lost.
    const auto refuse = [this, &path](const QString &reason, const QString &wording, int errorCode) {
        FParams.clear();
        FParamsRefused = KParamsRefused.arg(path, reason);
        return EInOutError(wording.arg(path, reason), errorCode);
    };
    QByteArray bytes;
    try {
        bytes = ReadFileBytes(path, ParamFileMaxBytes);
    } catch (const EInOutError &error) {
        if (IsUnusableFile(error))
            throw refuse(error.Message(), KCannotOpen, error.ErrorCode());
        throw EInOutError(KCannotOpen.arg(path, error.Message()), error.ErrorCode());
    }
    // Unlike the console's own files, this one is written by whoever runs the desktops, with
    // any editor: a byte-order mark names its encoding (else it is in the locale's, or in the
    // code page of the Windows desktops it may have come from) and a lone CR ends a line too.
    const std::optional<QString> text = DecodeTextFile(bytes);
    if (!text)
        throw refuse(NotTextError(bytes).Message(), KCannotUse, EILSEQ);
    const QStringList lines = SplitTextLines(*text, TLineEnds::CrLfCrOrLf);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The client library takes values as C strings: a value would end at the NUL, and the
        // connection would quietly use a password or a host cut short.
        if (lines[i].contains(QChar(0)))
            throw refuse(KNulInLine.arg(i + 1), KCannotUse, EILSEQ);
    }
    FParams = lines;
}
