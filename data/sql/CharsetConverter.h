#pragma once
// Conversion between Unicode and the character set of a connection, by the set's MySQL name.
#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <memory>

class TCharsetCodec;

class TCharsetConverter {
public:
    // Raises EDatabaseError when the set is unknown or the system cannot convert it.
    explicit TCharsetConverter(const QString &mysqlName);
    ~TCharsetConverter();
    TCharsetConverter(const TCharsetConverter &) = delete;
    TCharsetConverter &operator=(const TCharsetConverter &) = delete;

    const QString &Name() const { return FName; }
    // Bytes that the set does not define become U+FFFD.
    QString ToUnicode(const char *data, qsizetype size) const;
    QString ToUnicode(const QByteArray &bytes) const { return ToUnicode(bytes.constData(), bytes.size()); }
    // Characters that the set cannot hold become '?', as the server itself does.
    QByteArray FromUnicode(QStringView text) const;
    // The characters of `text` that the set (as the server reads it) cannot hold, each once,
    // in the order they first appear: what FromUnicode would turn into '?'. Half a surrogate
    // pair is one such character.
    QList<char32_t> Unheld(QStringView text) const;

    // The system converter's name for a MySQL set; empty when the set is not known.
    static QByteArray SystemName(const QString &mysqlName);

private:
    QString FName;
    bool FUtf8 = false;
    bool FSingleByte = false;
    bool FSjis = false;
    // For a set whose system table is wider than the server's: whether the server lacks the
    // character encoded at `bytes` (one or two bytes, `size`).
    bool (*FServerLacks)(const unsigned char *bytes, qsizetype size) = nullptr;
    bool FGbkLike = false;               // lead bytes 0x81-0xFE start a pair (gbk, big5)
    QByteArray OnlyWhatTheServerHolds(const QByteArray &bytes) const;
    bool Holds(char32_t character) const;
    std::array<char16_t, 256> FTable{};  // single-byte sets decode by table
    std::unique_ptr<TCharsetCodec> FCodec;   // the system's converter; none for UTF-8
};
