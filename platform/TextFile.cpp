#include "platform/TextFile.h"

#include "platform/FileIo.h"

#include <cerrno>

#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

namespace {
const QString KLineBreak = QStringLiteral("\r\n");
const QString KNotText = QStringLiteral("Not text in %1 or %2");
const QString KNotMarkedText = QStringLiteral("Not text in %1, the encoding its byte-order mark names");

// windows-1251 from 0x80 on; 0x98 is the one byte it leaves undefined (0). A table of our own:
// Qt knows the code page only where it was built with ICU.
const char16_t KWindows1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

std::optional<QString> DecodeWindows1251(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        const char16_t c = code < 0x80 ? char16_t(code) : KWindows1251High[code - 0x80];
        if (c == 0 && code != 0)
            return std::nullopt;
        *out++ = c;
    }
    return text;
}

// Text in the locale's encoding with a few bytes gone wrong (a character cut off at the end, a
// byte changed) rather than text in another code page: more of its characters beyond ASCII
// read well than not. Read as windows-1251, every one of them would come out as other letters.
bool LooksLikeDamagedLocalText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::System);
    const QString text = decoder.decode(bytes);
    qsizetype good = 0, bad = 0;
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter)
            ++bad;
        else if (c.unicode() >= 0x80 && !c.isLowSurrogate())
            ++good;
    }
    return good > bad;
}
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

std::optional<QString> DecodeMarkedOrLocalExact(const QByteArray &bytes)
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    // Stateless: a character cut off at the end is an error, not a beginning kept for more.
    QStringDecoder decoder(marked.value_or(QStringConverter::System), QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (marked) {
        // Qt's UTF-16 and UTF-32 decoders put a replacement character for half a character at
        // the end, and pass a lone surrogate on, without an error: the text must give back the
        // very bytes it was read from.
        QStringEncoder encoder(*marked);
        const QByteArray mark = encoder.encode(QStringView(u"\uFEFF"));
        if (!QStringView(text).isValidUtf16() || mark + encoder.encode(text) != bytes)
            return std::nullopt;
    }
    return text;
}

std::optional<QString> DecodeTextFile(const QByteArray &bytes)
{
    if (std::optional<QString> text = DecodeMarkedOrLocalExact(bytes))
        return text;
    if (QStringConverter::encodingForData(bytes) || LooksLikeDamagedLocalText(bytes))
        return std::nullopt;
    return DecodeWindows1251(bytes);
}

EInOutError NotTextError(const QByteArray &bytes)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes))
        return EInOutError(KNotMarkedText.arg(QLatin1String(QStringConverter::nameForEncoding(*marked))), EILSEQ);
    return EInOutError(KNotText.arg(LocalEncodingName(), LegacyEncodingName()), EILSEQ);
}

QString LegacyEncodingName()
{
    return QStringLiteral("windows-1251");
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

QStringList ReadTextFileLines(const QString &fileName, qint64 maxBytes)
{
    const QByteArray bytes = ReadFileBytes(fileName, maxBytes);
    // An editor that adds a byte-order mark would otherwise make it the first character of the
    // administrator's name, and so of every reply's author.
    const std::optional<QString> text = DecodeTextFile(bytes);
    if (!text)
        throw NotTextError(bytes);
    return SplitTextLines(*text, TLineEnds::CrLfOrLf);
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
