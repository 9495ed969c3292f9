#include "platform/SoundPlayer.h"

#include <QFile>
#include <QtEndian>

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

TSoundPlayer::TSoundPlayer() : FEffect(std::make_unique<QSoundEffect>()) {}

TSoundPlayer::~TSoundPlayer() = default;

void TSoundPlayer::Play(const QString &fileName)
{
    // A new sound cuts off the one playing, even when the new one turns out not to play.
    FEffect->stop();
    FNoSuchFile = !fileName.isEmpty() && !QFileInfo(fileName).isFile();
    if (fileName.isEmpty() || FNoSuchFile) {
        // Let go of the old file too, so that what the player tells is about this request.
        FEffect->setSource(QUrl());
        return;
    }
    // An unreadable or non-WAV file only puts the effect into its error state: nothing plays
    // and nothing is reported, and the next Play starts over with a fresh source.
    FEffect->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    FEffect->play();
}

bool TSoundPlayer::IsPlaying() const
{
    return FEffect->isPlaying();
}

QString TSoundPlayer::PlayingFile() const
{
    return IsPlaying() ? FEffect->source().toLocalFile() : QString();
}

TSoundStatus TSoundPlayer::Status() const
{
    if (FNoSuchFile)
        return TSoundStatus::Error;
    switch (FEffect->status()) {
    case QSoundEffect::Null: return TSoundStatus::None;
    case QSoundEffect::Loading: return TSoundStatus::Loading;
    case QSoundEffect::Ready: return TSoundStatus::Ready;
    case QSoundEffect::Error: return TSoundStatus::Error;
    }
    return TSoundStatus::Error;
}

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
            if (at + 10 > head.size() || size < 2)
                return QStringLiteral("файл WAV повреждён");
            const quint16 format = qFromLittleEndian<quint16>(head.constData() + at + 8);
            // 1: PCM, 3: float, 0xFFFE: the extensible header of either.
            if (format != 1 && format != 3 && format != 0xFFFE)
                return QStringLiteral("сжатый WAV, который проигрыватель не читает");
            return QString();
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    return QStringLiteral("файл WAV повреждён");
}
