#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

TSoundPlayer::TSoundPlayer() : FEffect(std::make_unique<QSoundEffect>()) {}

TSoundPlayer::~TSoundPlayer() = default;

void TSoundPlayer::Play(const QString &fileName)
{
    // A new sound cuts off the one playing, even when the new one turns out not to play.
    FEffect->stop();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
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
