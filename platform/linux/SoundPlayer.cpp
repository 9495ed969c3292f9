// The alert sound through Qt Multimedia.
#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

struct TSoundPlayer::TImpl {
    QSoundEffect Effect;
    bool NoSuchFile = false;
};

TSoundPlayer::TSoundPlayer() : FImpl(std::make_unique<TImpl>()) {}

TSoundPlayer::~TSoundPlayer() = default;

void TSoundPlayer::Play(const QString &fileName)
{
    // A new sound cuts off the one playing, even when the new one turns out not to play.
    FImpl->Effect.stop();
    FImpl->NoSuchFile = !fileName.isEmpty() && !QFileInfo(fileName).isFile();
    if (fileName.isEmpty() || FImpl->NoSuchFile) {
        // Let go of the old file too, so that what the player tells is about this request.
        FImpl->Effect.setSource(QUrl());
        return;
    }
    // An unreadable or non-WAV file only puts the effect into its error state: nothing plays
    // and nothing is reported, and the next Play starts over with a fresh source.
    FImpl->Effect.setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    FImpl->Effect.play();
}

bool TSoundPlayer::IsPlaying() const
{
    return FImpl->Effect.isPlaying();
}

QString TSoundPlayer::PlayingFile() const
{
    return IsPlaying() ? FImpl->Effect.source().toLocalFile() : QString();
}

TSoundStatus TSoundPlayer::Status() const
{
    if (FImpl->NoSuchFile)
        return TSoundStatus::Error;
    switch (FImpl->Effect.status()) {
    case QSoundEffect::Null: return TSoundStatus::None;
    case QSoundEffect::Loading: return TSoundStatus::Loading;
    case QSoundEffect::Ready: return TSoundStatus::Ready;
    case QSoundEffect::Error: return TSoundStatus::Error;
    }
    return TSoundStatus::Error;
}
