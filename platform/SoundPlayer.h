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
    QString LastRequested() const { return FLastRequested; }   // for tests
    // A sound was started and not cut off since (true also while it still loads, and on a
    // machine without an audio output, where nothing is heard).
    bool IsPlaying() const;

private:
    std::unique_ptr<QSoundEffect> FEffect;
    QString FLastRequested;
};
