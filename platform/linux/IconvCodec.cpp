// The character-set conversion of the C library (iconv), between UTF-16 in the machine's byte
// order and the set named.
#include "platform/CharsetCodec.h"

#include <QSysInfo>
#include <cerrno>
#include <iconv.h>

namespace {

constexpr char16_t Replacement = 0xFFFD;

const char *Utf16Name()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

// Back to the initial shift state, so that a failed call leaves nothing behind.
void Reset(iconv_t cd)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

class TIconvCodec : public TCharsetCodec {
public:
    TIconvCodec(iconv_t decoder, iconv_t encoder) : FDecoder(decoder), FEncoder(encoder) {}
    ~TIconvCodec() override
    {
        iconv_close(FDecoder);
        iconv_close(FEncoder);
    }
    TIconvCodec(const TIconvCodec &) = delete;
    TIconvCodec &operator=(const TIconvCodec &) = delete;

    TByte DecodeByte(unsigned char byte, char16_t &unit) const override
    {
        char in = static_cast<char>(byte);
        char16_t out[2] = {};
        char *inPtr = &in, *outPtr = reinterpret_cast<char *>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        Reset(FDecoder);
        if (iconv(FDecoder, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == sizeof out - sizeof(char16_t)) {
            unit = out[0];
            return TByte::Character;
        }
        return errno == EILSEQ ? TByte::Undefined : TByte::Lead;
    }

    QString Decode(const char *data, qsizetype size) const override
    {
        // The input size bounds the output (see the interface).
        Reset(FDecoder);
        QString text(size, Qt::Uninitialized);
        char *inPtr = const_cast<char *>(data);
        size_t inLeft = static_cast<size_t>(size);
        char *outBegin = reinterpret_cast<char *>(text.data());
        char *outPtr = outBegin;
        size_t outLeft = static_cast<size_t>(size) * sizeof(char16_t);
        while (inLeft > 0) {
            if (iconv(FDecoder, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
                break;
            if (errno == E2BIG || outLeft < sizeof(char16_t))
                break;
            // An undefined or cut-off sequence: mark it and go on with the next byte.
            *reinterpret_cast<char16_t *>(outPtr) = Replacement;
            outPtr += sizeof(char16_t);
            outLeft -= sizeof(char16_t);
            ++inPtr;
            --inLeft;
            Reset(FDecoder);
        }
        text.truncate((outPtr - outBegin) / qsizetype(sizeof(char16_t)));
        return text;
    }

    QByteArray Encode(QStringView text) const override
    {
        Reset(FEncoder);
        // Four bytes per UTF-16 unit covers every set the console converts (GB18030 is the widest).
        QByteArray bytes(text.size() * 4, Qt::Uninitialized);
        char *inPtr = reinterpret_cast<char *>(const_cast<QChar *>(text.data()));
        size_t inLeft = static_cast<size_t>(text.size()) * sizeof(char16_t);
        char *outPtr = bytes.data();
        size_t outLeft = static_cast<size_t>(bytes.size());
        while (inLeft > 0) {
            if (iconv(FEncoder, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
                break;
            if (errno == E2BIG || outLeft == 0)
                break;
            // A character the set lacks (or half a surrogate pair): one '?' for the whole
            // character. Half a pair is one unit only, so the character after it survives.
            const char16_t *units = reinterpret_cast<const char16_t *>(inPtr);
            const bool pair = QChar::isHighSurrogate(units[0]) && inLeft >= 2 * sizeof(char16_t) && QChar::isLowSurrogate(units[1]);
            const size_t skip = pair ? 2 * sizeof(char16_t) : sizeof(char16_t);
            *outPtr++ = '?';
            --outLeft;
            inPtr += skip;
            inLeft -= skip;
            Reset(FEncoder);
        }
        bytes.truncate(outPtr - bytes.data());
        return bytes;
    }

    std::optional<QByteArray> EncodeCharacter(char32_t character) const override
    {
        char16_t units[2];
        const qsizetype count = Utf16Units(character, units);
        Reset(FEncoder);
        char out[8];
        char *inPtr = reinterpret_cast<char *>(units);
        size_t inLeft = size_t(count) * sizeof(char16_t);
        char *outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(FEncoder, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
            return std::nullopt;
        return QByteArray(out, outPtr - out);
    }

private:
    iconv_t FDecoder;
    iconv_t FEncoder;
};

} // namespace

std::unique_ptr<TCharsetCodec> OpenCharsetCodec(const QByteArray &name)
{
    const iconv_t decoder = iconv_open(Utf16Name(), name.constData());
    const iconv_t encoder = iconv_open(name.constData(), Utf16Name());
    if (decoder == iconv_t(-1) || encoder == iconv_t(-1)) {
        if (decoder != iconv_t(-1))
            iconv_close(decoder);
        if (encoder != iconv_t(-1))
            iconv_close(encoder);
        return nullptr;
    }
    return std::make_unique<TIconvCodec>(decoder, encoder);
}
