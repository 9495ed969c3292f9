/*
 * Reads files back and writes them for tests, splits CR LF logs into lines, and builds a short
 * WAVE file in memory.
 */
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <stdexcept>

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

void PlantFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write throws too, so a planted file is either whole or the test stops.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList LogLinesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The log is in the system's 8-bit encoding: UTF-8 on Linux as the tests run, the ANSI code
    // page on Windows.
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QStringLiteral("\r\n"));
    // "a\r\nb\r\n" splits into a, b and an empty piece, which is dropped; an empty file gives no
    // lines at all.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray PcmWav(int milliseconds, qint16 amplitude)
{
    constexpr quint32 Rate = 8000;
    QByteArray samples;
    for (quint32 i = 0; i < Rate * quint32(milliseconds) / 1000; ++i) {
        // At 8000 samples a second each level holds for 8 samples, the first eight negative, which
        // makes a 500 Hz square wave; 100 ms gives 800 samples, or 1600 bytes.
        const qint16 v = qToLittleEndian<qint16>((i / 8) % 2 ? amplitude : qint16(-amplitude));
        samples.append(reinterpret_cast<const char *>(&v), 2);
    }
    QByteArray wav("RIFF");
    const auto u32 = [&](quint32 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 2); };
    u32(36 + quint32(samples.size()));
    wav.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(Rate); u32(Rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(samples.size()));
    return wav + samples;
}
