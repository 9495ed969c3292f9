#include "platform/SoundPlayer.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A short tone.
QByteArray TinyWav()
{
    return PcmWav(100, 8000);
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The test machine has no audio output: the effect accepts the request and stays loading,
// which is as far as a sound can be followed here.
TEST(SoundPlayer, NewPlayCutsOffTheOneBeforeEvenWhenItCannotPlay)
{
    TTempHome home;
    const QString alert = home.Path() + u"/alert.wav"_s;
    const QString other = home.Path() + u"/Звук 2.wav"_s;
    WriteFile(alert, TinyWav());
    WriteFile(other, TinyWav());
    const QString missing = home.Path() + u"/missing.wav"_s;

    TSoundPlayer player;
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.PlayingFile(), QString());
    // What plays after each request: the file itself, or nothing at all.
    const std::vector<std::pair<QString, QString>> steps{
        {alert, alert},
        {other, other},          // a name with a blank and Cyrillic letters reaches the effect whole
        {QString(), QString()},  // no sound chosen
        {alert, alert},
        {missing, QString()},
        {alert, alert},
        {home.Path(), QString()},  // a folder
    };
    for (const auto &[file, playing] : steps) {
        player.Play(file);
        QCoreApplication::processEvents();
        EXPECT_EQ(player.IsPlaying(), !playing.isEmpty()) << file.toStdString();
        EXPECT_EQ(player.PlayingFile(), playing) << file.toStdString();
    }
}

TEST(SoundPlayer, FileThatIsNoSoundPlaysNothingAndTheNextSoundStillPlays)
{
    TTempHome home;
    const QString text = home.Path() + u"/notes.wav"_s;
    WriteFile(text, "not a sound at all");
    const QString alert = home.Path() + u"/alert.wav"_s;
    WriteFile(alert, TinyWav());
    TSoundPlayer player;

    player.Play(alert);
    EXPECT_NO_THROW(player.Play(text));
    // The file is read on the effect's own thread; its verdict arrives as an event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.IsPlaying(); }, 10000));
    EXPECT_EQ(player.PlayingFile(), QString());

    player.Play(alert);
    QCoreApplication::processEvents();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.PlayingFile(), alert);
}

}
