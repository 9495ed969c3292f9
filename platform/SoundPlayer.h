#pragma once
#include <QString>
#include <memory>

// Where the last requested sound got to.
enum class TSoundStatus {
    None,       // nothing asked for, or an empty name: nothing to play
    Loading,    // the file is being read
    Ready,      // read and handed to the audio output
    Error,      // missing, not a file, or not a sound this player reads
};

// Why `fileName` would play nothing: empty when it is a readable WAVE file of PCM or float
// samples, the kind the player reads; otherwise a short reason in the console's language.
QString SoundFileProblem(const QString &fileName);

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
    // The effect reads its file on a thread of its own: Loading turns into Ready or Error later.
    TSoundStatus Status() const;

private:
    struct TImpl;   // the system's player
    std::unique_ptr<TImpl> FImpl;
};
