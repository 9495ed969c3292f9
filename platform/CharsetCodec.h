#pragma once
// Conversion between UTF-16 and a character set by the name the system converter knows it by
// ("CP1251", "KOI8-R", "EUC-JP", ...).
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

class TCharsetCodec {
public:
    virtual ~TCharsetCodec() = default;

    enum class TByte {
        Character,  // a character of its own
        Undefined,  // no character of the set
        Lead,       // the start of a longer sequence
    };
    // What one byte alone decodes to; `unit` is the character when it is one.
    virtual TByte DecodeByte(unsigned char byte, char16_t &unit) const = 0;
    // Undefined or cut-off sequences become U+FFFD, one for each byte passed over. No byte of
    // the sets this is used for yields more than one UTF-16 unit.
    virtual QString Decode(const char *data, qsizetype size) const = 0;
    // A character the set lacks (or half a surrogate pair) becomes one '?'.
    virtual QByteArray Encode(QStringView text) const = 0;
    // The bytes of one character; nothing when the set lacks it.
    virtual std::optional<QByteArray> EncodeCharacter(char32_t character) const = 0;
};

// The UTF-16 units of one character, put in `units`: how many there are (two for a surrogate
// pair). Both systems' converters take UTF-16, one character at a time when they encode it alone.
inline qsizetype Utf16Units(char32_t character, char16_t (&units)[2])
{
    if (QChar::requiresSurrogates(character)) {
        units[0] = QChar::highSurrogate(character);
        units[1] = QChar::lowSurrogate(character);
        return 2;
    }
    units[0] = char16_t(character);
    return 1;
}

// The system's converter for the set `name`; null when the system cannot convert it both ways.
// A converter keeps state between calls: one thread at a time.
std::unique_ptr<TCharsetCodec> OpenCharsetCodec(const QByteArray &name);
