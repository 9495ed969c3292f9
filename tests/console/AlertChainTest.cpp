// The alert chain on "Настройки": a line for the tray, the notification server, the sound and
// the administrator number, checked at start-up and whenever the page is shown; "Проверить"
// plays the sound and shows a test balloon now.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/ConsoleTexts.h"
#include "kit/DesktopIntegration.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

class AlertChainTest : public ConsoleFixture {
protected:
    // Writes the settings file as three lines (a name, the administrator number, the sound path)
    // before Start, since the chain is judged at start-up; the folder is made first so the file
    // can be written. A message box at start-up fails the case here and prints its text.
    TFormMain &StartWithSettings(const QString &number, const QString &sound)
    {
        SeedUsers(Db.Admin(), {{1, u"anna"_s}});
        ConnectTo(Db);
        QDir().mkpath(HomeFolder());
        WriteLinesFile(SettingsFile(), {u"Петрова"_s, number, sound});
        TFormMain &form = Start();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        return form;
    }
    // Shows the main page and then the settings page, because making the settings page current
    // while it already is would not count as showing it and would not rerun the check. The label's
    // lines are then, in order: tray, notification server, sound, number.
    QStringList Shown(TFormMain &form)
    {
        Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
        Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
        return Parts(form).LabelAlertChain->text().split(u'\n');
    }
    // Well-formed WAV bytes, planted wherever a case needs a sound that the chain judges in order.
    static QByteArray Wav() { return PcmWav(100, 0); }
    TScratchDatabase Db;
};

} // namespace

TEST_F(AlertChainTest, EachLinkSaysWhetherItWorksAndWhyNot)
{
    const QString good = Home.Path() + u"/alert.wav"_s;
    PlantFile(good, Wav());
    const QString broken = Home.Path() + u"/broken.wav"_s;
    // The explicit length of 16 is needed because the literal holds NUL bytes, and a QByteArray
    // built from a bare char pointer would stop at the first of them.
    PlantFile(broken, QByteArray("RIFF\x10\0\0\0WAVEjunk", 16));
    const QString notWav = Home.Path() + u"/notes.txt"_s;
    PlantFile(notWav, QByteArray("just text"));
    const struct {
        const char *Name;
        QString Number;
        QString Sound;
        bool Tray;
        QString TrayLine;
        QString SoundLine;
        QString NumberLine;
    } cases[] = {
        {"all good with a tray", u"01"_s, good, true, ConsoleTexts::ChainTrayXEmbed, u"Звук: в порядке (%1)"_s.arg(good),
         u"Номер администратора: 01, в порядке"_s},
        {"no tray", u"02"_s, good, false, ConsoleTexts::ChainTrayNone, u"Звук: в порядке (%1)"_s.arg(good),
         u"Номер администратора: 02, в порядке"_s},
        {"missing sound", u"03"_s, Home.Path() + u"/gone.wav"_s, true, ConsoleTexts::ChainTrayXEmbed,
         u"Звук: не будет слышен: файла нет %1/gone.wav"_s.arg(Home.Path()), u"Номер администратора: 03, в порядке"_s},
        {"broken sound", u"01"_s, broken, true, ConsoleTexts::ChainTrayXEmbed,
         u"Звук: не будет слышен: файл WAV повреждён %1"_s.arg(broken), u"Номер администратора: 01, в порядке"_s},
        {"not a sound", u"01"_s, notWav, true, ConsoleTexts::ChainTrayXEmbed,
         u"Звук: не будет слышен: это не звуковой файл WAV %1"_s.arg(notWav), u"Номер администратора: 01, в порядке"_s},
        {"no sound chosen, wrong number", u"7"_s, QString(), true, ConsoleTexts::ChainTrayXEmbed,
         u"Звук: не будет слышен: файл не выбран"_s, u"Номер администратора: «7» неверен, оповещения отключены"_s},
    };
    // Each case starts its own window and stops it at the end, so every start-up judges that
    // case's settings afresh.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TFormMain &form = StartWithSettings(c.Number, c.Sound);
        const bool tray = c.Tray;
        // The probe is replaced after Start but before the page is shown, so the tray line follows
        // the case and not the desktop the tests run on.
        Parts(form).TrayIcon->HostProbe = [tray] { return tray; };
        const QStringList lines = Shown(form);
        // Exactly four lines are required, and the whole label is printed on failure so a missing
        // or extra line is plain.
        ASSERT_EQ(lines.size(), 4) << Parts(form).LabelAlertChain->text().toStdString();
        EXPECT_EQ(lines[0], c.TrayLine);
        // The tests run without a session bus: no notification server.
        EXPECT_EQ(lines[1], ConsoleTexts::ChainNoNotificationServer);
        EXPECT_EQ(lines[2], c.SoundLine);
        EXPECT_EQ(lines[3], c.NumberLine);
        Stop();
    }
}

TEST_F(AlertChainTest, CheckPlaysTheSoundAndShowsATestBalloonNow)
{
    const QString good = Home.Path() + u"/alert.wav"_s;
    PlantFile(good, Wav());
    TFormMain &form = StartWithSettings(u"01"_s, good);
    // Checked at start-up already, before the page was ever shown.
    EXPECT_EQ(Parts(form).LabelAlertChain->text().split(u'\n').value(2), u"Звук: в порядке (%1)"_s.arg(good));
    // The start-up check judges the file without sounding it, so nothing plays before the button
    // is pressed.
    ASSERT_FALSE(form.ReadMarking().SoundPlayer().IsPlaying());

    Parts(form).ButtonCheckAlert->click();

    EXPECT_EQ(form.ReadMarking().SoundPlayer().PlayingFile(), good);
    EXPECT_EQ(Parts(form).TrayIcon->LastBalloonTitle(), u"Техподдержка"_s);
    EXPECT_TRUE(Parts(form).TrayIcon->LastBalloonHint().contains(u"Проверка"_s));
    // The test balloon must leave the tray icon still, unlike a real unread alert.
    EXPECT_FALSE(Parts(form).TrayIcon->Animated()) << "a test is no alert";
    EXPECT_TRUE(Boxes.empty());
}

// The chain judges what the page holds now: a number typed or a sound chosen is judged at once,
// without the page being shown again.
TEST_F(AlertChainTest, TypedNumberAndChosenSoundAreJudgedAsTheyChange)
{
    const QString good = Home.Path() + u"/alert.wav"_s;
    PlantFile(good, Wav());
    TFormMain &form = StartWithSettings(u"01"_s, good);
    QStringList lines = Shown(form);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], u"Номер администратора: 01, в порядке"_s);

    // Setting the text alone rebuilds the number line, with no page switch. Here "04" is judged
    // wrong, as "7" is above, while "03" passes.
    Parts(form).EditNumber->setText(u"04"_s);
    lines = Parts(form).LabelAlertChain->text().split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], u"Номер администратора: «04» неверен, оповещения отключены"_s);
    Parts(form).EditNumber->setText(u"03"_s);
    EXPECT_EQ(Parts(form).LabelAlertChain->text().split(u'\n').value(3), u"Номер администратора: 03, в порядке"_s);

    const QString gone = Home.Path() + u"/gone.wav"_s;
    // Stands in for the file dialog and returns a path that was never planted, so pressing the
    // button chooses it without a real dialog. The captured reference stays valid because `gone`
    // outlives the click.
    form.Settings().ExecuteOpenDialog = [&gone](QFileDialog &) { return std::optional<QString>(gone); };
    Parts(form).ButtonPathSound->click();
    // Only the sound line changes to the missing file; the tray and server lines are not checked
    // again.
    lines = Parts(form).LabelAlertChain->text().split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], u"Звук: не будет слышен: файла нет %1"_s.arg(gone));
    // The desktop's lines stay those of the last full check.
    EXPECT_EQ(lines[1], ConsoleTexts::ChainNoNotificationServer);
    EXPECT_TRUE(Boxes.empty());
}
