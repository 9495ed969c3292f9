// The administrator's settings file, Save, and the sound choice.
#include "tests/console/ConsoleFixture.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the settings file");
    file.write(bytes);
}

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
    WriteBytes(SettingsFile(), c.File);

    // No connection file: start-up fails after the settings, which is all this looks at.
    TFormMain &form = Start();

    EXPECT_EQ(form.EditName->text(), c.Name);
    EXPECT_EQ(form.EditNumber->text(), c.Number);
    EXPECT_EQ(form.PathSound, c.Sound);
    EXPECT_EQ(form.LabelPathSound->text(), c.Sound);
    EXPECT_EQ(ReadAll(SettingsFile()), c.File);   // reading never rewrites it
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
        TSettingsCase{"invalid_number_kept", "A\r\n7\r\n", QStringLiteral("A"), QStringLiteral("7"), QString()}),
    [](const ::testing::TestParamInfo<TSettingsCase> &info) { return std::string(info.param.Label); });

using SettingsTest = ConsoleFixture;

TEST_F(SettingsTest, SaveWritesThreeLinesWithCrLfInUtf8)
{
    TFormMain &form = Start();
    form.EditName->setText(QStringLiteral("Иванов Пётр"));
    form.EditNumber->setText(QStringLiteral("02"));
    form.ExecuteOpenDialog = [](QFileDialog &) { return std::optional<QString>(QStringLiteral("/snd/звонок.wav")); };
    QTest::mouseClick(form.ButtonPathSound, Qt::LeftButton);
    const std::size_t boxesBefore = Boxes.size();

    QTest::mouseClick(form.ButtonSave, Qt::LeftButton);

    EXPECT_EQ(Boxes.size(), boxesBefore);
    EXPECT_EQ(ReadAll(SettingsFile()), QByteArray("Иванов Пётр\r\n02\r\n/snd/звонок.wav\r\n"));

    // And the next start reads back what was saved.
    TFormMain &again = Start();
    EXPECT_EQ(again.EditName->text(), QStringLiteral("Иванов Пётр"));
    EXPECT_EQ(again.EditNumber->text(), QStringLiteral("02"));
    EXPECT_EQ(again.PathSound, QStringLiteral("/snd/звонок.wav"));
}

TEST_F(SettingsTest, SaveRefusesANumberThatNamesNoReadFlag)
{
    TFormMain &form = Start();
    form.EditNumber->setText(QStringLiteral("04"));
    const std::size_t boxesBefore = Boxes.size();

    QTest::mouseClick(form.ButtonSave, Qt::LeftButton);

    ASSERT_EQ(Boxes.size(), boxesBefore + 1);
    EXPECT_EQ(Boxes.back().Text, QStringLiteral("Номер администратора должен быть 01, 02 или 03."));
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

TEST_F(SettingsTest, SaveDoesNotCreateAMissingFolder)
{
    TFormMain &form = Start();
    ASSERT_TRUE(QDir(HomeFolder()).removeRecursively());
    const std::size_t boxesBefore = Boxes.size();

    QTest::mouseClick(form.ButtonSave, Qt::LeftButton);

    EXPECT_EQ(Boxes.size(), boxesBefore + 1);
    EXPECT_FALSE(QDir(HomeFolder()).exists());
}

TEST_F(SettingsTest, SoundDialogStartsBesideTheExecutableAndOnlySaveKeepsTheChoice)
{
    WriteBytes(SettingsFile(), "Иванов\r\n01\r\n/snd/old.wav\r\n");
    QDir().mkpath(ExeFolder() + QStringLiteral("Sound"));
    TFormMain &form = Start();

    QString directory, suffix;
    QStringList filters;
    form.ExecuteOpenDialog = [&](QFileDialog &dialog) {
        directory = dialog.directory().absolutePath();
        suffix = dialog.defaultSuffix();
        filters = dialog.nameFilters();
        return std::optional<QString>(QStringLiteral("/snd/new.wav"));
    };
    QTest::mouseClick(form.ButtonPathSound, Qt::LeftButton);

    EXPECT_EQ(directory, ExeFolder() + QStringLiteral("Sound"));
    EXPECT_EQ(suffix, QStringLiteral("Wav"));
    EXPECT_TRUE(filters.isEmpty() || filters == QStringList{QStringLiteral("All Files (*)")}) << filters.join(u';').toStdString();
    EXPECT_EQ(form.PathSound, QStringLiteral("/snd/new.wav"));
    EXPECT_EQ(form.LabelPathSound->text(), QStringLiteral("/snd/new.wav"));

    // Cancel changes nothing.
    form.ExecuteOpenDialog = [](QFileDialog &) { return std::optional<QString>(); };
    QTest::mouseClick(form.ButtonPathSound, Qt::LeftButton);
    EXPECT_EQ(form.PathSound, QStringLiteral("/snd/new.wav"));

    // Closing without Save: the next start has the old sound.
    TFormMain &again = Start();
    EXPECT_EQ(again.PathSound, QStringLiteral("/snd/old.wav"));
}

TEST_F(SettingsTest, NumberBoxShowsWhenItNamesNoReadFlag)
{
    TFormMain &form = Start();
    const QColor validBase = form.EditNumber->palette().color(QPalette::Base);
    EXPECT_TRUE(form.EditNumber->toolTip().isEmpty());

    form.EditNumber->setText(QStringLiteral("4"));
    EXPECT_NE(form.EditNumber->palette().color(QPalette::Base), validBase);
    EXPECT_EQ(form.EditNumber->toolTip(), QStringLiteral("Номер администратора должен быть 01, 02 или 03"));

    // Typing the missing digit makes it valid again.
    form.EditNumber->setText(QStringLiteral("0"));
    form.EditNumber->setCursorPosition(1);
    QTest::keyClicks(form.EditNumber, QStringLiteral("3"));
    ASSERT_EQ(form.EditNumber->text(), QStringLiteral("03"));
    EXPECT_EQ(form.EditNumber->palette().color(QPalette::Base), validBase);
    EXPECT_TRUE(form.EditNumber->toolTip().isEmpty());
}
