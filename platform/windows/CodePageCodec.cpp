// Character sets through the system's code pages (MultiByteToWideChar and WideCharToMultiByte).
#include "platform/CharsetCodec.h"
#include "platform/windows/CodePageCodec.h"

#include <windows.h>

namespace {

constexpr char16_t Replacement = 0xFFFD;

struct TCodePage {
    const char *Name;
    unsigned Page;
};
// The names are those of the sets' converters on the other systems, so that one table of the
// server's sets serves every system. A set without a code page here cannot be converted.
constexpr TCodePage CodePages[] = {
    {"UTF-8", CP_UTF8},     {"CP1250", 1250},       {"CP1251", 1251},       {"CP1252", 1252},
    {"CP1256", 1256},       {"CP1257", 1257},       {"CP850", 850},         {"CP852", 852},
    {"CP866", 866},         {"KOI8-R", 20866},      {"KOI8-U", 21866},      {"ISO-8859-2", 28592},
    {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},  {"ISO-8859-13", 28603},
    {"ASCII", 20127},       {"TIS-620", 874},       {"MACINTOSH", 10000},   {"MAC-CENTRALEUROPE", 10029},
    {"CP932", 932},         {"EUC-JP", 20932},      {"EUC-KR", 51949},      {"GB2312", 936},
    {"GBK", 936},           {"GB18030", 54936},     {"BIG5", 950},
};

class TCodePageCodec : public TCharsetCodec {
public:
    TCodePageCodec(UINT page, UINT maxCharSize) : FPage(page), FMaxCharSize(maxCharSize) {}

    TByte DecodeByte(unsigned char byte, char16_t &unit) const override
    {
        const char in = static_cast<char>(byte);
        wchar_t out[2] = {};
        if (MultiByteToWideChar(FPage, MB_ERR_INVALID_CHARS, &in, 1, out, 2) == 1) {
            if (!LeftUndefined(byte, char16_t(out[0]))) {
                unit = char16_t(out[0]);
                return TByte::Character;
            }
            return TByte::Undefined;
        }
        // In a set of several bytes per character, a byte that is no character alone starts one.
        if (FMaxCharSize > 1 && (IsDBCSLeadByteEx(FPage, byte) || (FPage == 54936 && byte >= 0x81 && byte <= 0xFE)))
            return TByte::Lead;
        return TByte::Undefined;
    }

    QString Decode(const char *data, qsizetype size) const override
    {
        if (size == 0)
            return QString();
        if (FMaxCharSize == 1) {
            QString text(size, Qt::Uninitialized);
            for (qsizetype i = 0; i < size; ++i) {
                char16_t unit = Replacement;
                if (DecodeByte(static_cast<unsigned char>(data[i]), unit) != TByte::Character)
                    unit = Replacement;
                text[i] = QChar(unit);
            }
            return text;
        }
        // The whole text in one call while it is all good; only bad text is walked byte by byte.
        QString text(size, Qt::Uninitialized);
        const int whole = MultiByteToWideChar(FPage, MB_ERR_INVALID_CHARS, data, int(size), reinterpret_cast<wchar_t *>(text.data()), int(size));
        if (whole > 0) {
            text.truncate(whole);
            return text;
        }
        text.clear();
        qsizetype at = 0;
        while (at < size) {
            wchar_t out[4];
            int got = 0;
            qsizetype used = 0;
            for (qsizetype length = 1; length <= qsizetype(FMaxCharSize) && at + length <= size; ++length) {
                got = MultiByteToWideChar(FPage, MB_ERR_INVALID_CHARS, data + at, int(length), out, 4);
                if (got > 0) {
                    used = length;
                    break;
                }
            }
            if (got > 0) {
                text.append(reinterpret_cast<const QChar *>(out), got);
                at += used;
            } else {
                // An undefined or cut-off sequence: mark it and go on with the next byte.
                text.append(QChar(Replacement));
                ++at;
            }
        }
        return text;
    }

    QByteArray Encode(QStringView text) const override
    {
        if (text.isEmpty())
            return QByteArray();
        bool lossy = false;
        QByteArray bytes = Convert(text, &lossy);
        if (!lossy && !bytes.isNull())
            return bytes;
        // A character the set lacks (or half a surrogate pair): one '?' for the whole character.
        bytes.clear();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            const std::optional<QByteArray> one = pair ? EncodeCharacter(QChar::surrogateToUcs4(text[i], text[i + 1]))
                                                  : (text[i].isSurrogate() ? std::nullopt : EncodeCharacter(text[i].unicode()));
            bytes += one ? *one : QByteArray("?");
            if (pair)
                ++i;
        }
        return bytes;
    }

    std::optional<QByteArray> EncodeCharacter(char32_t character) const override
    {
        char16_t units[2];
        const qsizetype count = Utf16Units(character, units);
        bool lossy = false;
        const QByteArray bytes = Convert(QStringView(units, count), &lossy);
        if (lossy || bytes.isEmpty())
            return std::nullopt;
        // A set that knows no default character may still put something near in its place:
        // only what reads back as the same character counts.
        if (Decode(bytes.constData(), bytes.size()) != QStringView(units, count))
            return std::nullopt;
        return bytes;
    }

private:
    // The system fills the slots a table leaves empty: with the byte's own C1 control in the
    // Windows code pages (0x98 of 1251, 0x81 of 1252), or with nothing. Such a byte is no
    // character of the set, as the other systems' converters and the server have it.
    bool LeftUndefined(unsigned char byte, char16_t unit) const
    {
        if (unit == 0)
            return byte != 0;
        return FPage >= 1250 && FPage <= 1258 && byte >= 0x80 && byte < 0xA0 && unit == byte;
    }

    // Null on failure; `lossy` tells that a character was left out or replaced.
    QByteArray Convert(QStringView text, bool *lossy) const
    {
        const wchar_t *in = reinterpret_cast<const wchar_t *>(text.data());
        const int inSize = int(text.size());
        // No best fit ("ё" is no "е"), and the default character counted; UTF-8 and a few
        // other pages take no flags and no default character at all.
        const bool flagsAllowed = FPage != CP_UTF8 && FPage != 54936;
        const DWORD flags = flagsAllowed ? WC_NO_BEST_FIT_CHARS : (FPage == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0);
        BOOL usedDefault = FALSE;
        const int size = WideCharToMultiByte(FPage, flags, in, inSize, nullptr, 0, nullptr, flagsAllowed ? &usedDefault : nullptr);
        if (size <= 0) {
            *lossy = true;
            return QByteArray();
        }
        QByteArray bytes(size, Qt::Uninitialized);
        WideCharToMultiByte(FPage, flags, in, inSize, bytes.data(), size, nullptr, flagsAllowed ? &usedDefault : nullptr);
        *lossy = usedDefault != FALSE;
        return bytes;
    }

    UINT FPage;
    UINT FMaxCharSize;
};

} // namespace

unsigned CodePageOfCharset(QByteArrayView name)
{
    for (const TCodePage &page : CodePages)
        if (name.compare(QByteArrayView(page.Name), Qt::CaseInsensitive) == 0)
            return page.Page;
    return 0;
}

std::unique_ptr<TCharsetCodec> OpenCharsetCodec(const QByteArray &name)
{
    const UINT page = CodePageOfCharset(name);
    CPINFO info = {};
    if (page == 0 || !IsValidCodePage(page) || !GetCPInfo(page, &info))
        return nullptr;
    return std::make_unique<TCodePageCodec>(page, info.MaxCharSize);
}
