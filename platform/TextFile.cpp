#include "platform/TextFile.h"

#include "platform/linux/FileIo.h"

#include <QStringDecoder>
#include <QStringEncoder>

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

QStringList ReadTextFileLines(const QString &fileName)
{
    const QString text = DecodeLocal(ReadFileBytes(fileName));
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        else if (end > start && text.at(end - 1) == u'\r')
            --end;   // CR LF; a CR anywhere else is part of the line
        lines.append(text.mid(start, end - start));
        start = next;
    }
    return lines;
}

void WriteTextFileLines(const QString &fileName, const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + KLineBreak;
    WriteFileBytes(fileName, EncodeLocal(text));
}

void AppendTextFileLine(const QString &fileName, const QString &text)
{
    // One write per entry, so entries of two writers never interleave.
    AppendFileBytesLocked(fileName, EncodeLocal(text + KLineBreak));
}
