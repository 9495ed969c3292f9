#include "platform/TextFile.h"

#include "platform/FileIo.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

namespace {
const QString KLineBreak = QStringLiteral("\r\n");
}

QByteArray EncodeLocal(const QString &text)
{
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

QString DecodeLocal(const QByteArray &bytes)
{
    // The decoder would swallow a leading byte-order mark; these files do not know one, so
    // its bytes stay part of the text.
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString DecodeMarkedOrLocal(const QByteArray &bytes)
{
    // A mark is only taken for what it is at the very start; the decoder drops it there.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(marked.value_or(QStringConverter::System));
    return decoder.decode(bytes);
}

std::optional<QString> DecodeMarkedOrLocalExact(const QByteArray &bytes)
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    // Stateless: a character cut off at the end is an error, not a beginning kept for more.
    QStringDecoder decoder(marked.value_or(QStringConverter::System), QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString LocalEncodingName()
{
    // The locale's encoding of a Linux desktop is UTF-8 (and Qt's System converter is UTF-8 on
    // every Unix).
    return QStringLiteral("UTF-8");
}

QStringList SplitTextLines(QStringView text, TLineEnds ends)
{
    const bool loneCrEnds = ends == TLineEnds::CrLfCrOrLf;
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool crLf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        if (c != u'\n' && !crLf && !(c == u'\r' && loneCrEnds))
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (crLf)
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start).toString());
    return lines;
}

QStringList ReadTextFileLines(const QString &fileName)
{
    // An editor that adds a byte-order mark would otherwise make it the first character of the
    // administrator's name, and so of every reply's author.
    return SplitTextLines(DecodeMarkedOrLocal(ReadFileBytes(fileName)), TLineEnds::CrLfOrLf);
}

void WriteTextFileLines(const QString &fileName, const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + KLineBreak;
    ReplaceFileBytes(fileName, EncodeLocal(text));
}

void AppendTextFileLine(const QString &fileName, const QString &text)
{
    // One write per entry, so entries of two writers never interleave.
    AppendFileBytesLocked(fileName, EncodeLocal(text + KLineBreak));
}
