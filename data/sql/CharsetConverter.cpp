#include "data/sql/CharsetConverter.h"

#include "data/sql/SqlError.h"
#include "platform/CharsetCodec.h"

namespace {

// MySQL names of the client sets and the system converter's names for them. MySQL's latin1
// is Windows-1252, not ISO 8859-1.
struct TSetName {
    const char *MySql;
    const char *System;
};
constexpr TSetName SetNames[] = {
    {"utf8mb4", "UTF-8"}, {"utf8mb3", "UTF-8"}, {"utf8", "UTF-8"},
    {"latin1", "CP1252"}, {"cp1250", "CP1250"}, {"cp1251", "CP1251"}, {"cp1256", "CP1256"},
    {"cp1257", "CP1257"}, {"cp850", "CP850"}, {"cp852", "CP852"}, {"cp866", "CP866"},
    {"koi8r", "KOI8-R"}, {"koi8u", "KOI8-U"}, {"latin2", "ISO-8859-2"}, {"latin5", "ISO-8859-9"},
    {"latin7", "ISO-8859-13"}, {"greek", "ISO-8859-7"}, {"hebrew", "ISO-8859-8"},
    {"ascii", "ASCII"}, {"armscii8", "ARMSCII-8"}, {"geostd8", "GEORGIAN-PS"},
    {"tis620", "TIS-620"}, {"macroman", "MACINTOSH"}, {"macce", "MAC-CENTRALEUROPE"},
    // MySQL's sjis keeps ASCII in its lower half (0x5C the backslash, 0x7E the tilde), which
    // the system's SHIFT_JIS reads as JIS Roman (the yen sign, the overline); CP932 has the
    // ASCII half. See also SjisBackslash.
    {"sjis", "CP932"}, {"cp932", "CP932"}, {"ujis", "EUC-JP"}, {"eucjpms", "EUC-JP-MS"},
    {"euckr", "EUC-KR"}, {"gb2312", "GB2312"}, {"gbk", "GBK"}, {"gb18030", "GB18030"},
    {"big5", "BIG5"},
};

constexpr char16_t Replacement = 0xFFFD;

// MySQL's sjis sends the backslash as 0x815F, which CP932 reads as the full-width one; sjis
// has no full-width backslash of its own, so that one is always the backslash.
constexpr char16_t SjisBackslash = 0xFF3C;

// Where the system's tables go beyond the server's, found by asking the server to read every
// pair the system writes: sjis lacks the NEC and IBM rows and the user-defined area that
// Windows' CP932 adds; gbk lacks the euro sign of CP936; big5 lacks the euro sign and the
// ETEN additions (the Japanese kana rows and box drawing) of the system's BIG5, and a few
// symbols it maps elsewhere.
bool SjisLacks(const unsigned char *bytes, qsizetype size)
{
    return size == 2 && (bytes[0] == 0x87 || bytes[0] == 0xED || bytes[0] == 0xEE || bytes[0] >= 0xF0);
}

bool GbkLacks(const unsigned char *bytes, qsizetype size)
{
    return size == 1 && bytes[0] == 0x80;
}

bool Big5Lacks(const unsigned char *bytes, qsizetype size)
{
    if (size == 1)
        return bytes[0] == 0x80;
    const unsigned code = unsigned(bytes[0]) << 8 | bytes[1];
    switch (code) {
    case 0xA15A: case 0xA1C3: case 0xA1C5: case 0xA1FE: case 0xA240: case 0xA3E1: case 0xC7FD: case 0xC7FE:
        return true;
    default:
        return (code >= 0xC840 && code <= 0xC8FE) || (code >= 0xF9DD && code <= 0xF9FE);
    }
}

} // namespace

QByteArray TCharsetConverter::SystemName(const QString &mysqlName)
{
    for (const TSetName &set : SetNames)
        if (mysqlName.compare(QLatin1String(set.MySql), Qt::CaseInsensitive) == 0)
            return QByteArray(set.System);
    return QByteArray();
}

TCharsetConverter::TCharsetConverter(const QString &mysqlName) : FName(mysqlName)
{
    const QByteArray system = SystemName(mysqlName);
    if (system.isEmpty())
        throw EDatabaseError(QStringLiteral("The character set \"%1\" of the connection is not supported").arg(mysqlName));
    if (system == "UTF-8") {
        FUtf8 = true;
        return;
    }
    FCodec = OpenCharsetCodec(system);
    if (!FCodec)
        throw EDatabaseError(QStringLiteral("The character set \"%1\" of the connection cannot be converted on this system").arg(mysqlName));
    FSjis = mysqlName.compare(u"sjis", Qt::CaseInsensitive) == 0;
    if (FSjis)
        FServerLacks = SjisLacks;
    else if (mysqlName.compare(u"gbk", Qt::CaseInsensitive) == 0)
        FServerLacks = GbkLacks;
    else if (mysqlName.compare(u"big5", Qt::CaseInsensitive) == 0)
        FServerLacks = Big5Lacks;
    FGbkLike = FServerLacks && !FSjis;

    // A set whose every byte stands alone decodes by table, without a converter call per value.
    FSingleByte = true;
    for (int byte = 0; byte < 256 && FSingleByte; ++byte) {
        char16_t unit = 0;
        switch (FCodec->DecodeByte(static_cast<unsigned char>(byte), unit)) {
        case TCharsetCodec::TByte::Character: FTable[byte] = unit; break;
        case TCharsetCodec::TByte::Undefined: FTable[byte] = Replacement; break;
        case TCharsetCodec::TByte::Lead: FSingleByte = false; break;   // waits for more: a multi-byte set
        }
    }
}

TCharsetConverter::~TCharsetConverter() = default;

QString TCharsetConverter::ToUnicode(const char *data, qsizetype size) const
{
    if (FUtf8)
        return QString::fromUtf8(data, size);
    if (FSingleByte) {
        QString text(size, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < size; ++i)
            out[i] = FTable[static_cast<unsigned char>(data[i])];
        return text;
    }
    QString text = FCodec->Decode(data, size);
    if (FSjis)
        text.replace(QChar(SjisBackslash), QLatin1Char('\\'));
    return text;
}

QByteArray TCharsetConverter::FromUnicode(QStringView text) const
{
    if (FUtf8)
        return text.toUtf8();
    const QByteArray bytes = FCodec->Encode(text);
    return FServerLacks ? OnlyWhatTheServerHolds(bytes) : bytes;
}

bool TCharsetConverter::Holds(char32_t character) const
{
    // Half a pair is no character at all: no set holds it.
    if (QChar::isSurrogate(character))
        return false;
    if (FUtf8)
        // The server's utf8mb3 stops at the Basic Multilingual Plane (no emoji, say).
        return character <= 0xFFFF || FName.compare(u"utf8mb4", Qt::CaseInsensitive) == 0;
    if (character < 0x80)
        return true;   // every set of the table keeps ASCII
    const std::optional<QByteArray> bytes = FCodec->EncodeCharacter(character);
    if (!bytes)
        return false;
    return !FServerLacks || !FServerLacks(reinterpret_cast<const unsigned char *>(bytes->constData()), bytes->size());
}

QList<char32_t> TCharsetConverter::Unheld(QStringView text) const
{
    QList<char32_t> unheld;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t character = text[i].unicode();
        if (QChar::isHighSurrogate(character) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            character = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (character < 0x80 && !QChar::isSurrogate(character))
            continue;
        if (!unheld.contains(character) && !Holds(character))
            unheld.append(character);
    }
    return unheld;
}

// A character the server's table lacks would make a strict server refuse the whole statement:
// it becomes '?', as a character the set lacks altogether does.
QByteArray TCharsetConverter::OnlyWhatTheServerHolds(const QByteArray &bytes) const
{
    QByteArray held;
    held.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char lead = data[i];
        const bool pair = FGbkLike ? (lead >= 0x81 && lead <= 0xFE) : ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC));
        const qsizetype size = pair && i + 1 < bytes.size() ? 2 : 1;
        if (FServerLacks(data + i, size))
            held += '?';
        else
            held.append(bytes.constData() + i, size);
        i += size;
    }
    return held;
}
