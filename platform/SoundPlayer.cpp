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
