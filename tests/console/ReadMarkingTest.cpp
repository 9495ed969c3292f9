// Read marking and the unread alert: the alert's states and what moves them, the read flags the
// marking writes, a marking that fails, and the alert sound.
#include "tests/console/ConsoleFixture.h"
#include "tests/support/LogStamp.h"

#include "data/UnitDM.h"
#include "platform/SoundPlayer.h"
#include "kit/DesktopIntegration.h"

#include <QDir>
#include <QPushButton>

#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <array>
#include <functional>
#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace {

const QString AlertTitle = u"Техподдержка"_s;
const QString AlertText = u"У вас есть не прочитанные сообщения!"_s;
const QString LineShown = u"Show PlayNotify, set BShowNotify:=False"_s;
const QString LineClearedByClear = u"Clear BalloonHint (AClear = True)"_s;
const QString LineClearedDisarmed = u"Clear BalloonHint (BShowNotify = False)"_s;
const QString LineTick = u"Play and show Notify"_s;

// `seconds` of near silence: long enough that a machine with a sound card is still playing it
// when the test looks, quiet enough not to disturb anyone.
QByteArray QuietWav(int seconds = 20)
{
    return PcmWav(seconds * 1000, 3);
}

using TAlert = TAlertPhase;

const char *Name(TAlert state)
{
    switch (state) {
    case TAlert::Armed: return "Armed";
    case TAlert::Alerting: return "Alerting";
    case TAlert::Dismissed: return "Dismissed";
    }
    return "?";
}

} // namespace

class ReadMarkingTest : public ConsoleFixture {
protected:
    // A started console whose ticks the test runs itself.
    TFormMain &StartQuiet()
    {
        TFormMain &form = Start();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        form.UserList().TimerUserList->stop();
        form.ReadMarking().TimerNotify->stop();
        return form;
    }

    // 0, 1 or NULL for every user and every administrator, by account.
    static std::map<int, std::array<std::string, 3>> Flags(TAdminConnection &admin)
    {
        const auto text = [](const std::optional<QByteArray> &value) {
            return value ? value->toStdString() : std::string("NULL");
        };
        std::map<int, std::array<std::string, 3>> flags;
        for (const TRow &row : admin.Rows(u"SELECT account_id, admin01_read, admin02_read, admin03_read"
                                          " FROM zeltaro_users"_s))
            flags[row[0]->toInt()] = {text(row[1]), text(row[2]), text(row[3])};
        return flags;
    }
};

// Each row puts the console into its starting state directly, runs one event and checks what
// the administrator sees: the flag, the animation, the balloon, the sound and the log lines.
TEST_F(ReadMarkingTest, AlertStatesFollowTheirEvents)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);
    TFormMain &form = StartQuiet();
    TDesktopIntegration &tray = *Parts(form).TrayIcon;
    // A tray stands in to show the balloon (without one, and without a notification server,
    // the balloon waits for one).
    tray.HostProbe = [] { return true; };

    enum class TEvent { MinuteTick, MinuteTickWithoutSound, MarkOne, MarkAll, BalloonClick };
    enum class TBalloon { Unchanged, Shown, Removed };
    enum class TSound { Untouched, Plays, Silenced };
    struct TCase {
        TAlert From;
        TEvent Event;
        bool Unread;        // NewMessage before the event
        TAlert To;
        TBalloon Balloon;
        TSound Sound;
        QStringList Lines;
    };
    const QStringList tickShows{LineShown, LineTick};
    const QStringList tickClears{LineClearedDisarmed, LineTick};
    const QStringList cleared{LineClearedByClear};
    const TCase cases[] = {
        // the minute tick with unread messages
        {TAlert::Armed, TEvent::MinuteTick, true, TAlert::Alerting, TBalloon::Shown, TSound::Plays, tickShows},
        {TAlert::Alerting, TEvent::MinuteTick, true, TAlert::Alerting, TBalloon::Removed, TSound::Plays, tickClears},
        {TAlert::Dismissed, TEvent::MinuteTick, true, TAlert::Dismissed, TBalloon::Removed, TSound::Plays, tickClears},
        // no sound chosen: everything else as usual, and the line is still logged
        {TAlert::Armed, TEvent::MinuteTickWithoutSound, true, TAlert::Alerting, TBalloon::Shown, TSound::Silenced, tickShows},
        // a tick without unread messages changes nothing and logs nothing
        {TAlert::Armed, TEvent::MinuteTick, false, TAlert::Armed, TBalloon::Unchanged, TSound::Untouched, {}},
        {TAlert::Alerting, TEvent::MinuteTick, false, TAlert::Alerting, TBalloon::Unchanged, TSound::Untouched, {}},
        {TAlert::Dismissed, TEvent::MinuteTick, false, TAlert::Dismissed, TBalloon::Unchanged, TSound::Untouched, {}},
        // read marking re-arms from any state
        {TAlert::Armed, TEvent::MarkOne, true, TAlert::Armed, TBalloon::Removed, TSound::Untouched, cleared},
        {TAlert::Alerting, TEvent::MarkOne, true, TAlert::Armed, TBalloon::Removed, TSound::Untouched, cleared},
        {TAlert::Dismissed, TEvent::MarkOne, true, TAlert::Armed, TBalloon::Removed, TSound::Untouched, cleared},
        {TAlert::Armed, TEvent::MarkAll, true, TAlert::Armed, TBalloon::Removed, TSound::Untouched, cleared},
        {TAlert::Alerting, TEvent::MarkAll, true, TAlert::Armed, TBalloon::Removed, TSound::Untouched, cleared},
        {TAlert::Dismissed, TEvent::MarkAll, false, TAlert::Armed, TBalloon::Removed, TSound::Untouched, cleared},
        // a balloon click dismisses from any state
        {TAlert::Armed, TEvent::BalloonClick, true, TAlert::Dismissed, TBalloon::Removed, TSound::Untouched, cleared},
        {TAlert::Alerting, TEvent::BalloonClick, true, TAlert::Dismissed, TBalloon::Removed, TSound::Untouched, cleared},
        {TAlert::Dismissed, TEvent::BalloonClick, false, TAlert::Dismissed, TBalloon::Removed, TSound::Untouched, cleared},
    };

    const QByteArray wav = QuietWav();
    int step = 0;
    for (const TCase &c : cases) {
        ++step;
        SCOPED_TRACE(testing::Message() << "row " << step << ": from " << Name(c.From));

        // The starting state, reached by the window's own steps: dismissed, armed, then the
        // minute tick that starts alerting.
        form.ReadMarking().ShowNotify(true);
        if (c.From != TAlert::Dismissed)
            form.ReadMarking().ArmNotify();
        if (c.From == TAlert::Alerting)
            form.ReadMarking().ShowNotify(false);
        ASSERT_STREQ(Name(form.ReadMarking().Alert().Phase()), Name(c.From));
        form.UserList().NewMessage = c.Unread;
        // A sound of its own for each row, so that "played now" is told from "still playing".
        const QString sound = Home.Path() + u"/alert-%1.wav"_s.arg(step);
        PlantFile(sound, wav);
        form.Settings().PathSound = c.Event == TEvent::MinuteTickWithoutSound ? QString() : sound;
        const QString playingBefore = form.ReadMarking().SoundPlayer().PlayingFile();
        const QString titleBefore = tray.LastBalloonTitle();
        const QString textBefore = tray.LastBalloonHint();
        const qsizetype logBefore = LogLines().size();

        switch (c.Event) {
        case TEvent::MinuteTick:
        case TEvent::MinuteTickWithoutSound: form.ReadMarking().TimerNotifyTimer(); break;
        case TEvent::MarkOne: form.ReadMarking().MarkReadMessage(false); break;
        case TEvent::MarkAll: form.ReadMarking().MarkReadMessage(true); break;
        case TEvent::BalloonClick: form.ReadMarking().ShowNotify(true); break;
        }

        EXPECT_STREQ(Name(form.ReadMarking().Alert().Phase()), Name(c.To));
        EXPECT_EQ(form.ReadMarking().BShowNotify(), c.To == TAlert::Armed);
        EXPECT_EQ(tray.Animated(), c.To == TAlert::Alerting);
        switch (c.Balloon) {
        case TBalloon::Unchanged:
            EXPECT_EQ(tray.LastBalloonTitle(), titleBefore);
            EXPECT_EQ(tray.LastBalloonHint(), textBefore);
            break;
        case TBalloon::Shown:
            EXPECT_EQ(tray.LastBalloonTitle(), AlertTitle);
            EXPECT_EQ(tray.LastBalloonHint(), AlertText);
            EXPECT_TRUE(tray.BalloonOnDisplay());
            break;
        case TBalloon::Removed:
            EXPECT_EQ(tray.LastBalloonTitle(), QString());
            EXPECT_EQ(tray.LastBalloonHint(), QString());
            EXPECT_FALSE(tray.BalloonOnDisplay());
            break;
        }
        switch (c.Sound) {
        case TSound::Untouched: EXPECT_EQ(form.ReadMarking().SoundPlayer().PlayingFile(), playingBefore); break;
        case TSound::Plays: EXPECT_EQ(form.ReadMarking().SoundPlayer().PlayingFile(), sound); break;
        case TSound::Silenced: EXPECT_FALSE(form.ReadMarking().SoundPlayer().IsPlaying()); break;
        }
        const bool marked = c.Event == TEvent::MarkOne || c.Event == TEvent::MarkAll;
        EXPECT_EQ(form.UserList().NewMessage, marked ? false : c.Unread);
        EXPECT_EQ(Unstamped(LogLines(), logBefore), c.Lines);
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// Marking all sets this administrator's flag in every row of the table, also in rows the list
// has not shown yet, and leaves the other administrators' flags alone.
TEST_F(ReadMarkingTest, MarkAllSetsThisAdministratorsFlagInEveryRow)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);
    TFormMain &form = StartQuiet();
    // Written after the list was read: not listed.
    db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, admin01_read, admin02_read, admin03_read)"
                    " VALUES (201, 'new_one', 0, 0, 0), (202, NULL, NULL, NULL, NULL)"_s);

    const std::pair<QString, int> numbers[] = {{u"01"_s, 0}, {u"02"_s, 1}, {u"03"_s, 2}};
    for (const auto &[number, column] : numbers) {
        SCOPED_TRACE(number.toStdString());
        db.Admin().Exec(u"UPDATE zeltaro_users SET admin01_read = 0, admin02_read = NULL, admin03_read = 0"_s);
        const auto before = Flags(db.Admin());
        Parts(form).EditNumber->setText(number);

        form.ReadMarking().MarkReadMessage(true);

        const auto after = Flags(db.Admin());
        ASSERT_EQ(after.size(), 5u);
        for (const auto &[account, flags] : after) {
            for (int admin = 0; admin < 3; ++admin)
                EXPECT_EQ(flags[admin], admin == column ? std::string("1") : before.at(account)[admin])
                    << "account " << account << ", administrator " << admin + 1;
        }
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// Marking one user touches the selected row only, and only this administrator's flag in it.
TEST_F(ReadMarkingTest, MarkOneSetsTheSelectedUsersFlagOnly)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    db.Admin().Exec(u"UPDATE zeltaro_users SET admin01_read = 0, admin02_read = 0, admin03_read = 0"_s);
    ConnectTo(db);
    TFormMain &form = StartQuiet();
    Parts(form).EditNumber->setText(u"02"_s);
    DM->FDQueryUserList.SetRecNo(2);
    const int selected = DM->FDQueryUserList.FieldByName(u"account_id"_s).AsInteger();
    ASSERT_EQ(selected, 101);
    const auto before = Flags(db.Admin());

    form.ReadMarking().MarkReadMessage(false);

    auto expected = before;
    expected[selected][1] = "1";
    EXPECT_EQ(Flags(db.Admin()), expected);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// With nobody selected the statement names account 0: a row with that number is the one marked,
// and the alert is stopped and re-armed as after any marking.
TEST_F(ReadMarkingTest, MarkingWithNobodySelectedMarksAccountZeroAndReArms)
{
    TScratchDatabase db;
    ConnectTo(db);
    TFormMain &form = StartQuiet();
    ASSERT_TRUE(DM->FDQueryUserList.Active());
    ASSERT_TRUE(DM->FDQueryUserList.IsEmpty());

    const struct {
        const char *Name;
        std::function<void()> Prepare;
    } cases[] = {
        {"empty list", [] {}},
        {"list not open", [] {
             DM->FDQueryUserList.Open();
             DM->FDQueryUserList.Close();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        db.Admin().Exec(u"DELETE FROM zeltaro_users"_s);
        c.Prepare();
        db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, admin01_read) VALUES (0, 'zero', 0), (7, 'seven', 0)"_s);
        form.UserList().NewMessage = true;
        form.ReadMarking().TimerNotifyTimer();
        ASSERT_TRUE(Parts(form).TrayIcon->Animated());

        form.ReadMarking().MarkReadMessage(false);

        EXPECT_EQ(db.Admin().Scalar(u"SELECT admin01_read FROM zeltaro_users WHERE account_id = 0"_s), "1");
        EXPECT_EQ(db.Admin().Scalar(u"SELECT admin01_read FROM zeltaro_users WHERE account_id = 7"_s), "0");
        EXPECT_FALSE(form.UserList().NewMessage);
        EXPECT_TRUE(form.ReadMarking().BShowNotify());
        EXPECT_FALSE(Parts(form).TrayIcon->Animated());
        EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), QString());
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// A number that names no read-flag column builds no statement: the box says what is wrong and
// neither the flags nor the alert change. Text typed into the box never reaches the server.
TEST_F(ReadMarkingTest, NumberThatNamesNoColumnChangesNothing)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);
    TFormMain &form = StartQuiet();
    form.UserList().NewMessage = true;
    form.ReadMarking().TimerNotifyTimer();
    const auto before = Flags(db.Admin());

    const QString numbers[] = {u"04"_s, u"1"_s, u""_s, u" 01"_s, u"01_read` = 1, `admin02"_s,
                               u"01` = 1 WHERE 0; DELETE FROM zeltaro_users; --"_s};
    for (const QString &number : numbers) {
        for (bool all : {false, true}) {
            SCOPED_TRACE(testing::Message() << number.toStdString() << (all ? " (all)" : " (one)"));
            Parts(form).EditNumber->setText(number);
            const qsizetype logBefore = LogLines().size();
            Boxes.clear();

            (all ? Parts(form).ButtonMarkAllAsRead : Parts(form).ButtonMarkAsRead)->click();

            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes.front().Text, ErrorBoxText(u"Номер администратора должен быть 01, 02 или 03"_s));
            EXPECT_TRUE(DM->FDQueryMarkAsRead.SQL().isEmpty());
            EXPECT_EQ(Flags(db.Admin()), before);
            EXPECT_TRUE(form.UserList().NewMessage);
            EXPECT_FALSE(form.ReadMarking().BShowNotify());
            EXPECT_TRUE(Parts(form).TrayIcon->Animated());
            EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), AlertText);
            EXPECT_EQ(LogLines().size(), logBefore);
        }
    }
}

// A marking the server does not carry out changes no flag and no part of the alert; the log
// names what failed: the statement, then the connection, for a refused statement; the
// connection alone when the check before the marking found the link lost and sent nothing.
TEST_F(ReadMarkingTest, FailedMarkingChangesNoFlagAndNoState)
{
    TPrivateServer server(u"alerts-down"_s);
    TScratchDatabase db(server.Address());
    InsertSmallFixture(db.Admin());
    db.Admin().Exec(u"UPDATE zeltaro_users SET admin01_read = 0"_s);
    ConnectTo(db);
    TFormMain &form = StartQuiet();
    // Start-up's first ticks found the first user unread and brought the alert at once.
    ASSERT_TRUE(form.UserList().NewMessage);
    ASSERT_EQ(Parts(form).TrayIcon->LastBalloonHint(), AlertText);
    int unseen = 900;
    // The test's own connection goes down with the server: a fresh one for each look.
    const auto admin = [&] { return std::make_unique<TAdminConnection>(server.Address(), db.Name()); };

    const struct {
        const char *Name;
        std::function<void()> Break;
        std::function<void()> Mend;
        bool LinkKept;      // the list stays open, so a refresh would have shown the new row
        bool Sent;          // the marking reached the server, which refused it
    } faults[] = {
        // The failed repair leaves the link and the list closed; the next run starts as the
        // next refresh would, connected and with the first user selected.
        {"server down", [&] { server.Stop(); },
         [&] {
             server.Start();
             DM->FDQueryUserList.Open();
         },
         false, false},
        {"statement refused",
         [&] {
             admin()->Exec(u"CREATE TRIGGER refuse_marks BEFORE UPDATE ON zeltaro_users FOR EACH ROW"
                           " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'marks refused'"_s);
         },
         [&] { admin()->Exec(u"DROP TRIGGER refuse_marks"_s); },
         true, true},
    };
    for (const auto &fault : faults) {
        for (bool all : {false, true}) {
            SCOPED_TRACE(testing::Message() << fault.Name << (all ? " (all)" : " (one)"));
            // An unread user the list has not seen yet.
            admin()->Exec(u"INSERT INTO zeltaro_users (account_id, login, admin01_read) VALUES (%1, 'unseen', 0)"_s
                              .arg(++unseen));
            const auto before = Flags(*admin());
            const int rowsBefore = DM->FDQueryUserList.RecordCount();
            fault.Break();
            const qsizetype logBefore = LogLines().size();
            Boxes.clear();

            (all ? Parts(form).ButtonMarkAllAsRead : Parts(form).ButtonMarkAsRead)->click();

            // One box: the refresh after the marking did not run (with the server down it would
            // have failed a second time), and the list has not seen the new row.
            EXPECT_EQ(Boxes.size(), 1u);
            if (fault.LinkKept) {
                EXPECT_EQ(DM->FDQueryUserList.RecordCount(), rowsBefore);
            }
            const QStringList lines = Unstamped(LogLines(), logBefore);
            ASSERT_GE(lines.size(), 2) << lines.join(u"\n"_s).toStdString();
            if (fault.Sent) {
                EXPECT_TRUE(lines[0].startsWith(u"FDQueryMarkAsReadError: "_s)) << lines[0].toStdString();
                EXPECT_TRUE(lines[1].startsWith(u"FDConnectionError: "_s)) << lines[1].toStdString();
            } else {
                EXPECT_TRUE(lines[0].startsWith(u"FDConnectionError: "_s)) << lines[0].toStdString();
                EXPECT_TRUE(lines[0].endsWith(u" (the link was found lost before the statement was sent)"_s)) << lines[0].toStdString();
                EXPECT_TRUE(lines.filter(u"FDQueryMarkAsReadError: "_s).isEmpty()) << lines.join(u"\n"_s).toStdString();
            }
            EXPECT_FALSE(lines.contains(LineClearedByClear));
            EXPECT_TRUE(form.UserList().NewMessage);
            EXPECT_FALSE(form.ReadMarking().BShowNotify());
            EXPECT_TRUE(Parts(form).TrayIcon->Animated());
            EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), AlertText);

            fault.Mend();
            EXPECT_EQ(Flags(*admin()), before);
        }
    }
}

// The alert sound through "Играть": a sound file reaches the player's ready state and plays; a
// file that is missing or no sound ends in the error state without a word to the administrator.
TEST_F(ReadMarkingTest, PlayButtonPlaysTheChosenSoundAndFailsSilently)
{
    TScratchDatabase db;
    ConnectTo(db);
    TFormMain &form = StartQuiet();
    const QString wav = Home.Path() + u"/Сигнал 1.wav"_s;
    PlantFile(wav, QuietWav(1));
    const QString noSound = Home.Path() + u"/notes.wav"_s;
    PlantFile(noSound, "not a sound at all");

    const struct {
        QString File;
        TSoundStatus Status;
        bool Playing;
    } cases[] = {
        {wav, TSoundStatus::Ready, true},
        {Home.Path() + u"/missing.wav"_s, TSoundStatus::Error, false},
        {noSound, TSoundStatus::Error, false},
        {QString(), TSoundStatus::None, false},
        {wav, TSoundStatus::Ready, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        form.Settings().PathSound = c.File;
        Parts(form).ButtonPlay->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ReadMarking().SoundPlayer().Status() != TSoundStatus::Loading; }, 10000));
        EXPECT_EQ(form.ReadMarking().SoundPlayer().Status(), c.Status);
        // Played without error: it was started and nothing cut it off.
        if (c.Playing)
            EXPECT_EQ(form.ReadMarking().SoundPlayer().PlayingFile(), c.File);
        else
            EXPECT_FALSE(form.ReadMarking().SoundPlayer().IsPlaying());
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// The first user of the list unread when the console starts: the balloon, the animation and the
// sound come at once; the next minute takes the balloon away and plays the sound again.
TEST_F(ReadMarkingTest, FirstUserUnreadAtStartAlertsAtOnce)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    db.Admin().Exec(u"UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 102"_s);
    ConnectTo(db);
    const QString sound = Home.Path() + u"/alert.wav"_s;
    PlantFile(sound, QuietWav());
    QDir().mkpath(HomeFolder());
    WriteLinesFile(SettingsFile(), {u"Администратор"_s, u"01"_s, sound});

    TFormMain &form = Start();
    form.UserList().TimerUserList->stop();
    form.ReadMarking().TimerNotify->stop();

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_TRUE(form.UserList().NewMessage);
    EXPECT_FALSE(form.ReadMarking().BShowNotify());
    EXPECT_TRUE(Parts(form).TrayIcon->Animated());
    EXPECT_EQ(Parts(form).TrayIcon->LastBalloonTitle(), AlertTitle);
    EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), AlertText);
    EXPECT_EQ(form.ReadMarking().SoundPlayer().PlayingFile(), sound);
    const QStringList lines = Unstamped(LogLines(), 0);
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{LineShown, LineTick}));

    const QString next = Home.Path() + u"/next.wav"_s;
    PlantFile(next, QuietWav());
    form.Settings().PathSound = next;
    const qsizetype before = LogLines().size();
    form.ReadMarking().TimerNotifyTimer();
    EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), QString());
    EXPECT_TRUE(Parts(form).TrayIcon->Animated());
    EXPECT_EQ(form.ReadMarking().SoundPlayer().PlayingFile(), next);
    EXPECT_EQ(Unstamped(LogLines(), before), (QStringList{LineClearedDisarmed, LineTick}));
}

// The buttons mark, then refresh the list: marking a user while one above is still unread
// re-arms the balloon, the refresh finds the other user at once, and the next minute shows the
// balloon again; marking everybody leaves nothing for the next minute to do.
TEST_F(ReadMarkingTest, ButtonsMarkThenRefreshTheList)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);
    TFormMain &form = StartQuiet();

    const struct {
        const char *Name;
        QPushButton *Button;
        bool UnreadAfter;       // what the refresh after the marking finds
    } cases[] = {
        {"one", Parts(form).ButtonMarkAsRead, true},
        {"all", Parts(form).ButtonMarkAllAsRead, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // 102 on top and 101 below it both unread; 101 selected; the alert on display.
        db.Admin().Exec(u"UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id IN (101, 102)"_s);
        form.UserList().UserRefresh();
        DM->FDQueryUserList.SetRecNo(2);
        form.UserList().NewMessage = true;
        form.ReadMarking().ArmNotify();
        form.ReadMarking().TimerNotifyTimer();
        ASSERT_TRUE(Parts(form).TrayIcon->Animated());
        // A user the list has not shown yet: the refresh after the marking brings it.
        db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write, admin01_read)"
                        " VALUES (300, 'newcomer', '2000-01-01 00:00:00', 1)"_s);
        const int rowsBefore = DM->FDQueryUserList.RecordCount();

        c.Button->click();

        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        EXPECT_EQ(db.Admin().Scalar(u"SELECT admin01_read FROM zeltaro_users WHERE account_id = 101"_s), "1");
        EXPECT_EQ(DM->FDQueryUserList.RecordCount(), rowsBefore + 1);
        EXPECT_EQ(DM->FDQueryUserList.FieldByName(u"account_id"_s).AsInteger(), 101);
        EXPECT_EQ(form.UserList().NewMessage, c.UnreadAfter);
        EXPECT_TRUE(form.ReadMarking().BShowNotify());
        EXPECT_FALSE(Parts(form).TrayIcon->Animated());

        const qsizetype before = LogLines().size();
        form.ReadMarking().TimerNotifyTimer();
        EXPECT_EQ(Parts(form).TrayIcon->Animated(), c.UnreadAfter);
        EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), c.UnreadAfter ? AlertText : QString());
        EXPECT_EQ(Unstamped(LogLines(), before), (c.UnreadAfter ? QStringList{LineShown, LineTick} : QStringList{}));

        db.Admin().Exec(u"DELETE FROM zeltaro_users WHERE account_id = 300"_s);
    }
}
