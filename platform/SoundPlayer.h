#pragma once
#include <QString>
#include <memory>

class QSoundEffect;

// Plays a sound file asynchronously; a new play cuts off the one playing. A missing, empty or
// unplayable file plays nothing and reports nothing.
class TSoundPlayer {
public:
    TSoundPlayer();
    ~TSoundPlayer();
    void Play(const QString &fileName);
    // A sound was started and not cut off since (true also while it still loads, and on a
    // machine without an audio output, where nothing is heard).
    bool IsPlaying() const;
    // The file of that sound, as the effect has it; empty while none is playing.
    QString PlayingFile() const;

private:
    std::unique_ptr<QSoundEffect> FEffect;
};
