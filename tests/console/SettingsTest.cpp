// The administrator's settings file, Save, and the sound choice.
#include "tests/console/ConsoleFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

struct TSettingsCase {
    const char *Label;
    QByteArray File;
    QString Name;
    QString Number;
    QString Sound;
};

void PrintTo(const TSettingsCase &c, std::ostream *os) { *os << c.Label; }

} // namespace

class SettingsReadTest : public ConsoleFixture, public ::testing::WithParamInterface<TSettingsCase> {};

TEST_P(SettingsReadTest, ReadsThreeLinesWithDefaults)
{
    const TSettingsCase &c = GetParam();
    PlantFile(SettingsFile(), c.File);

    // No connection file: start-up fails after the settings, which is all this looks at.
    TFormMain &form = Start();

    EXPECT_EQ(Parts(form).EditName->text(), c.Name);
    EXPECT_EQ(Parts(form).EditNumber->text(), c.Number);
    EXPECT_EQ(form.Settings().PathSound, c.Sound);
    EXPECT_EQ(Parts(form).LabelPathSound->text(), c.Sound);
    EXPECT_EQ(FileBytes(SettingsFile()), c.File);   // reading never rewrites it
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReadTest,
    ::testing::Values(
        TSettingsCase{"crlf", "Иванов\r\n03\r\n/snd/a.wav\r\n", QStringLiteral("Иванов"), QStringLiteral("03"), QStringLiteral("/snd/a.wav")},
        TSettingsCase{"lf", "Иванов\n03\n/snd/a.wav\n", QStringLiteral("Иванов"), QStringLiteral("03"), QStringLiteral("/snd/a.wav")},
        TSettingsCase{"one_line_no_break", "Иванов", QStringLiteral("Иванов"), QStringLiteral("01"), QString()},
        TSettingsCase{"empty_file", "", QString(), QStringLiteral("01"), QString()},
        TSettingsCase{"empty_second_line", "Иванов\r\n\r\n/snd/a.wav\r\n", QStringLiteral("Иванов"), QStringLiteral("01"), QStringLiteral("/snd/a.wav")},
        TSettingsCase{"empty_first_line", "\r\n02\r\n", QString(), QStringLiteral("02"), QString()},
        TSettingsCase{"lines_beyond_three", "A\r\n02\r\nB\r\nC\r\n", QStringLiteral("A"), QStringLiteral("02"), QStringLiteral("B")},
        // An editor's byte-order mark is not the first letter of the name.
        TSettingsCase{"utf8_byte_order_mark", "\xEF\xBB\xBFИванов\r\n03\r\n", QStringLiteral("Иванов"), QStringLiteral("03"), QString()},
        TSettingsCase{"invalid_number_kept", "A\r\n7\r\n", QStringLiteral("A"), QStringLiteral("7"), QString()}),
    [](const ::testing::TestParamInfo<TSettingsCase> &info) { return std::string(info.param.Label); });

using SettingsTest = ConsoleFixture;

TEST_F(SettingsTest, SaveWritesThreeLinesWithCrLfInUtf8)
{
    TFormMain &form = Start();
    Parts(form).EditName->setText(QStringLiteral("Иванов Пётр"));
    Parts(form).EditNumber->setText(QStringLiteral("02"));
    form.Settings().ExecuteOpenDialog = [](QFileDialog &) { return std::optional<QString>(QStringLiteral("/snd/звонок.wav")); };
    QTest::mouseClick(Parts(form).ButtonPathSound, Qt::LeftButton);
    const std::size_t boxesBefore = Boxes.size();

    QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);

    EXPECT_EQ(Boxes.size(), boxesBefore);
    EXPECT_EQ(FileBytes(SettingsFile()), QByteArray("Иванов Пётр\r\n02\r\n/snd/звонок.wav\r\n"));

    // And the next start reads back what was saved.
    TFormMain &again = Start();
    EXPECT_EQ(Parts(again).EditName->text(), QStringLiteral("Иванов Пётр"));
    EXPECT_EQ(Parts(again).EditNumber->text(), QStringLiteral("02"));
    EXPECT_EQ(again.Settings().PathSound, QStringLiteral("/snd/звонок.wav"));
}

TEST_F(SettingsTest, SaveRefusesANumberThatNamesNoReadFlag)
{
    TFormMain &form = Start();
    Parts(form).EditNumber->setText(QStringLiteral("04"));
    const std::size_t boxesBefore = Boxes.size();

    QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);

    ASSERT_EQ(Boxes.size(), boxesBefore + 1);
    EXPECT_EQ(Boxes.back().Text, QStringLiteral("Номер администратора должен быть 01, 02 или 03."));
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

// The home folder on a full file system, or read-only: the log cannot be written, which is
// shown once while start-up goes on and reads the stored settings; Save then fails without
// touching them and leaves no half-written file behind; once there is room again it works.
TEST_F(SettingsTest, FullOrReadOnlyHomeNeverCostsTheStoredSettings)
{
    const struct {
        const char *Name;
        TMountedFolder::TKind Kind;
        QString Reason;
    } cases[] = {
        {"full disk", TMountedFolder::TKind::Tiny, QStringLiteral("Disk full")},
        {"read-only home", TMountedFolder::TKind::ReadOnly, QStringLiteral("File access denied")},
    };
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);
    const QByteArray stored = "Иванов\r\n03\r\n/snd/a.wav\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Stop();
        QDir(Home.DataHome()).removeRecursively();
        // A tiny file system is mounted, given the settings, and filled; a read-only one is
        // mounted over the folder that already holds them.
        std::unique_ptr<TMountedFolder> home;
        if (c.Kind == TMountedFolder::TKind::Tiny) {
            home = std::make_unique<TMountedFolder>(Home.DataHome(), c.Kind);
            PlantFile(SettingsFile(), stored);
            home->Fill();
        } else {
            PlantFile(SettingsFile(), stored);
            home = std::make_unique<TMountedFolder>(Home.DataHome(), c.Kind);
        }
        Boxes.clear();

        TFormMain &form = Start();
        // The log's box opens as a tick's does, from the event loop.
        QCoreApplication::processEvents();

        ASSERT_GE(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, QStringLiteral("Не удалось записать журнал событий %1: %2. "
                                                "Программа продолжает работу без журнала.")
                                     .arg(LogFile(), c.Reason));
        EXPECT_EQ(Boxes.size(), 1u) << Boxes.back().Text.toStdString();
        EXPECT_EQ(Parts(form).EditName->text(), QStringLiteral("Иванов"));
        EXPECT_EQ(Parts(form).EditNumber->text(), QStringLiteral("03"));
        EXPECT_EQ(form.Settings().PathSound, QStringLiteral("/snd/a.wav"));
        EXPECT_NE(DM, nullptr);
        EXPECT_TRUE(form.UserList().TimerUserList->isActive());
        EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TSMain);
        form.EventLog().Log(QStringLiteral("again"));
        QCoreApplication::processEvents();
        EXPECT_EQ(Boxes.size(), 1u);

        Parts(form).EditName->setText(QStringLiteral("Петров"));
        QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);

        ASSERT_EQ(Boxes.size(), 2u);
        EXPECT_EQ(Boxes[1].Text, c.Reason + u'.');
        EXPECT_EQ(FileBytes(SettingsFile()), stored);
        QStringList left = QDir(HomeFolder()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("Zeltaro.log"));
        EXPECT_EQ(left, QStringList{QStringLiteral("Zeltaro.ini")});

        if (c.Kind == TMountedFolder::TKind::Tiny) {
            // Room again: the same Save goes through, and the log writes (and may fail again).
            home->Free();
            QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);
            EXPECT_EQ(Boxes.size(), 2u);
            EXPECT_EQ(FileBytes(SettingsFile()), QByteArray("Петров\r\n03\r\n/snd/a.wav\r\n"));
            form.EventLog().Log(QStringLiteral("room"));
            EXPECT_TRUE(LogLines().constLast().endsWith(QStringLiteral(" room")));
        }
    }
}

// Start-up that stops before the settings step (here: the autostart folder is on a full file
// system) leaves the form's samples in the boxes: Save stays off, so they never overwrite the
// stored settings, even once the disk has room again.
TEST_F(SettingsTest, SaveStaysOffUntilTheSettingsHaveBeenRead)
{
    const QByteArray stored = "Иванов\r\n03\r\n/snd/a.wav\r\n";
    PlantFile(SettingsFile(), stored);
    TMountedFolder config(Home.ConfigHome(), TMountedFolder::TKind::Tiny);
    QDir().mkpath(Home.ConfigHome() + QStringLiteral("/autostart"));
    config.Fill();

    TFormMain &form = Start();
    QCoreApplication::processEvents();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Failed to set data for 'Zeltaro'"));
    EXPECT_NE(Parts(form).EditName->text(), QStringLiteral("Иванов"));
    EXPECT_FALSE(Parts(form).ButtonSave->isEnabled());
    config.Free();
    QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);
    EXPECT_EQ(FileBytes(SettingsFile()), stored);

    // A start that reads them turns Save on.
    TFormMain &again = Start();
    EXPECT_TRUE(Parts(again).ButtonSave->isEnabled());
    EXPECT_EQ(Parts(again).EditName->text(), QStringLiteral("Иванов"));
}

// The settings as the console writes them on a Russian Windows, in its code page: read with
// their letters, and Save writes the same letters back (in the encoding of this system).
TEST_F(SettingsTest, AFileInTheWindowsCodePageKeepsItsLetters)
{
    PlantFile(SettingsFile(), "\xC8\xE2\xE0\xED\xEE\xE2 \xCF\xB8\xF2\xF0\r\n02\r\n"
                              "C:\\\xC7\xE2\xF3\xEA\xE8\\\xB9 1.wav\r\n");
    TFormMain &form = Start();
    EXPECT_EQ(Parts(form).EditName->text(), QStringLiteral("Иванов Пётр"));
    EXPECT_EQ(Parts(form).EditNumber->text(), QStringLiteral("02"));
    EXPECT_EQ(form.Settings().PathSound, QStringLiteral("C:\\Звуки\\№ 1.wav"));
    const std::size_t boxesBefore = Boxes.size();

    QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);

    EXPECT_EQ(Boxes.size(), boxesBefore);
    EXPECT_EQ(FileBytes(SettingsFile()), QStringLiteral("Иванов Пётр\r\n02\r\nC:\\Звуки\\№ 1.wav\r\n").toUtf8());
}

// A settings file that is there but is no settings file: a FIFO, a link to a device without
// end, a folder, megabytes, text gone wrong (read on, it would come back as replacement
// characters, and Save would write them over the name). Start-up says which file and why, in
// the box and the log, and stops there as for a file that cannot be read; Save stays off, so
// nothing is ever written over it.
TEST_F(SettingsTest, AFileThatIsNoSettingsFileIsShownAndNeverWrittenOver)
{
    const struct {
        const char *Name;
        std::function<std::unique_ptr<TFifo>()> Make;
        QString Reason;
    } cases[] = {
        {"fifo", [&] { return std::make_unique<TFifo>(SettingsFile()); }, QStringLiteral("Not a plain file")},
        {"link to /dev/zero", [&] { EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), SettingsFile())); return nullptr; },
         QStringLiteral("Not a plain file")},
        {"folder", [&] { EXPECT_TRUE(QDir().mkpath(SettingsFile())); return nullptr; }, QStringLiteral("File access denied")},
        {"megabytes", [&] { PlantFile(SettingsFile(), "Иванов\r\n02\r\n" + QByteArray(1 << 20, ' ')); return nullptr; },
         QStringLiteral("File too large: more than 65536 bytes")},
        {"utf-8 cut off", [&] { PlantFile(SettingsFile(), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0"); return nullptr; },
         QStringLiteral("Not text in UTF-8 or windows-1251")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Stop();
        QDir(HomeFolder()).removeRecursively();
        QDir().mkpath(HomeFolder());
        Boxes.clear();
        const std::unique_ptr<TFifo> fifo = c.Make();
        const QByteArray before = QFileInfo(SettingsFile()).isFile() ? FileBytes(SettingsFile()) : QByteArray();

        TFormMain &form = Start();

        const QString text = QStringLiteral("Файл настроек %1 не прочитан: %2. Исправьте или удалите его и "
                                            "перезапустите программу").arg(SettingsFile(), c.Reason);
        ASSERT_EQ(Boxes.size(), 1u) << Boxes.back().Text.toStdString();
        EXPECT_EQ(Boxes[0].Text, text + u'.');
        EXPECT_TRUE(LogLines().constLast().endsWith(u' ' + text)) << LogLines().join(u'\n').toStdString();
        EXPECT_EQ(DM, nullptr);
        EXPECT_FALSE(Parts(form).ButtonSave->isEnabled());
        QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);
        Stop();
        if (fifo) {
            EXPECT_FALSE(fifo->Waited()) << "start-up waited on the FIFO";
        }
        if (!before.isEmpty()) {
            EXPECT_EQ(FileBytes(SettingsFile()), before);
        }
        EXPECT_FALSE(QFileInfo(SettingsFile()).isFile() && before.isEmpty()) << "written over";
    }
}

// The settings were read, then their file became something else: Save refuses to write into
// a FIFO (where it waited for a reader for good) or a device (where it "succeeded" and kept
// nothing), and leaves it as it is.
TEST_F(SettingsTest, SaveRefusesATargetThatIsNoFile)
{
    for (const bool isFifo : {true, false}) {
        SCOPED_TRACE(isFifo ? "fifo" : "link to /dev/zero");
        Stop();
        PlantFile(SettingsFile(), "Иванов\r\n03\r\n");
        TFormMain &form = Start();
        ASSERT_TRUE(Parts(form).ButtonSave->isEnabled());
        QFile::remove(SettingsFile());
        std::unique_ptr<TFifo> fifo;
        if (isFifo)
            fifo = std::make_unique<TFifo>(SettingsFile());
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), SettingsFile()));
        const std::size_t boxesBefore = Boxes.size();

        QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);

        ASSERT_EQ(Boxes.size(), boxesBefore + 1);
        EXPECT_EQ(Boxes.back().Text, QStringLiteral("Not a plain file."));
        if (fifo) {
            EXPECT_FALSE(fifo->Waited()) << "Save waited on the FIFO";
        } else {
            EXPECT_EQ(QFileInfo(SettingsFile()).symLinkTarget(), QStringLiteral("/dev/zero"));
        }
        EXPECT_FALSE(QFileInfo(SettingsFile()).isFile());
        Stop();
    }
}

TEST_F(SettingsTest, SaveDoesNotCreateAMissingFolder)
{
    TFormMain &form = Start();
    ASSERT_TRUE(QDir(HomeFolder()).removeRecursively());
    const std::size_t boxesBefore = Boxes.size();

    QTest::mouseClick(Parts(form).ButtonSave, Qt::LeftButton);

    EXPECT_EQ(Boxes.size(), boxesBefore + 1);
    EXPECT_FALSE(QDir(HomeFolder()).exists());
}

TEST_F(SettingsTest, SoundDialogStartsBesideTheExecutableAndOnlySaveKeepsTheChoice)
{
    PlantFile(SettingsFile(), "Иванов\r\n01\r\n/snd/old.wav\r\n");
    QDir().mkpath(ExeFolder() + QStringLiteral("Sound"));
    TFormMain &form = Start();

    QString directory, suffix;
    QStringList filters;
    form.Settings().ExecuteOpenDialog = [&](QFileDialog &dialog) {
        directory = dialog.directory().absolutePath();
        suffix = dialog.defaultSuffix();
        filters = dialog.nameFilters();
        return std::optional<QString>(QStringLiteral("/snd/new.wav"));
    };
    QTest::mouseClick(Parts(form).ButtonPathSound, Qt::LeftButton);

    EXPECT_EQ(directory, ExeFolder() + QStringLiteral("Sound"));
    EXPECT_EQ(suffix, QStringLiteral("Wav"));
    EXPECT_TRUE(filters.isEmpty() || filters == QStringList{QStringLiteral("All Files (*)")}) << filters.join(u';').toStdString();
    EXPECT_EQ(form.Settings().PathSound, QStringLiteral("/snd/new.wav"));
    EXPECT_EQ(Parts(form).LabelPathSound->text(), QStringLiteral("/snd/new.wav"));

    // Cancel changes nothing.
    form.Settings().ExecuteOpenDialog = [](QFileDialog &) { return std::optional<QString>(); };
    QTest::mouseClick(Parts(form).ButtonPathSound, Qt::LeftButton);
    EXPECT_EQ(form.Settings().PathSound, QStringLiteral("/snd/new.wav"));

    // Closing without Save: the next start has the old sound.
    TFormMain &again = Start();
    EXPECT_EQ(again.Settings().PathSound, QStringLiteral("/snd/old.wav"));
}

// The dialog's confirmed name is taken as it is, an existing file or not; the default
// extension is added only to a name that has none.
TEST_F(SettingsTest, SoundDialogTakesAnyConfirmedNameAndCompletesOneWithoutExtension)
{
    TFormMain &form = Start();
    const std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("/snd/ding"), QStringLiteral("/snd/ding.Wav")},
        {QStringLiteral("/snd/ding.mp3"), QStringLiteral("/snd/ding.mp3")},
        {QStringLiteral("/snd.d/звонок"), QStringLiteral("/snd.d/звонок.Wav")},
    };
    for (const auto &[confirmed, expected] : rows) {
        form.Settings().ExecuteOpenDialog = [name = confirmed](QFileDialog &) { return std::optional<QString>(name); };
        QTest::mouseClick(Parts(form).ButtonPathSound, Qt::LeftButton);
        EXPECT_EQ(form.Settings().PathSound, expected);
        EXPECT_EQ(Parts(form).LabelPathSound->text(), expected);
    }
}

// The real dialog, confirmed with a name that no file has yet.
TEST_F(SettingsTest, SoundDialogAcceptsANameThatNamesNoFile)
{
    QDir().mkpath(ExeFolder() + QStringLiteral("Sound"));
    TFormMain &form = Start();
    const std::size_t boxesBefore = Boxes.size();
    bool refused = false;
    QTimer::singleShot(0, &form, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Were the name refused, the dialog would open a warning box of its own: close it.
        QTimer::singleShot(0, dialog, [&] {
            if (QWidget *warning = QApplication::activeModalWidget(); warning && warning != dialog) {
                refused = true;
                warning->close();
            }
        });
        dialog->selectFile(QStringLiteral("new alert"));
        static_cast<QDialog *>(dialog)->accept();   // as the dialog's own "Open" does
        if (dialog->isVisible())
            dialog->reject();
    });

    QTest::mouseClick(Parts(form).ButtonPathSound, Qt::LeftButton);

    EXPECT_FALSE(refused);
    EXPECT_EQ(Boxes.size(), boxesBefore) << Boxes.back().Text.toStdString();
    EXPECT_EQ(form.Settings().PathSound, ExeFolder() + QStringLiteral("Sound/new alert.Wav"));
}

TEST_F(SettingsTest, NumberBoxShowsWhenItNamesNoReadFlag)
{
    TFormMain &form = Start();
    const QColor validBase = Parts(form).EditNumber->palette().color(QPalette::Base);
    EXPECT_TRUE(Parts(form).EditNumber->toolTip().isEmpty());

    Parts(form).EditNumber->setText(QStringLiteral("4"));
    EXPECT_NE(Parts(form).EditNumber->palette().color(QPalette::Base), validBase);
    EXPECT_EQ(Parts(form).EditNumber->toolTip(), QStringLiteral("Номер администратора должен быть 01, 02 или 03"));

    // Typing the missing digit makes it valid again.
    Parts(form).EditNumber->setText(QStringLiteral("0"));
    Parts(form).EditNumber->setCursorPosition(1);
    QTest::keyClicks(Parts(form).EditNumber, QStringLiteral("3"));
    ASSERT_EQ(Parts(form).EditNumber->text(), QStringLiteral("03"));
    EXPECT_EQ(Parts(form).EditNumber->palette().color(QPalette::Base), validBase);
    EXPECT_TRUE(Parts(form).EditNumber->toolTip().isEmpty());
}
