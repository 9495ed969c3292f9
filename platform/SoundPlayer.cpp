/*
 * Checks a file step by step (name given, file exists, opens, RIFF/WAVE header in its first 4096
 * bytes), then walks the chunks to the first "fmt " chunk and accepts only PCM, float or
 * extensible format tags.
 */
#include "platform/SoundPlayer.h"

#include <QFile>
#include <QtEndian>

QString SoundFileProblem(const QString &fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("файл не выбран");
    QFile file(fileName);
    if (!file.exists())
        return QStringLiteral("файла нет");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("файл не читается");
    // RIFF, its size, WAVE, then chunks; the first "fmt " chunk names the sample format.
    const QByteArray head = file.read(4096);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return QStringLiteral("это не звуковой файл WAV");
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        if (id == "fmt ") {
            // The two-byte format tag must lie within the bytes read and within the chunk's stated
            // size.
            if (at + 10 > head.size() || size < 2)
                return QStringLiteral("файл WAV повреждён");
            const quint16 format = qFromLittleEndian<quint16>(head.constData() + at + 8);
            // 1: PCM, 3: float, 0xFFFE: the extensible header of either.
            if (format != 1 && format != 3 && format != 0xFFFE)
                return QStringLiteral("сжатый WAV, который проигрыватель не читает");
            return QString();
        }
        // Chunks are padded to even length: a 5-byte chunk at 12 moves the walk to 12+8+5+1=26.
        at += 8 + qsizetype(size) + (size & 1);
    }
    // A "fmt " chunk beyond the first 4096 bytes counts as damage.
    return QStringLiteral("файл WAV повреждён");
}
