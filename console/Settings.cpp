// The administrator's settings: read once at start-up, written only by Save; the sound choice.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "platform/Exception.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
// Three short lines; a file of this size is something else.
constexpr qint64 SettingsFileMaxBytes = 64 * 1024;
}

void TFormMain::ReadSettings()
{
    const QString fileName = HomePath + ConsoleTexts::SettingsFileName;
    // Only a name that names nothing is a first start; anything else there is read, and what
    // is no settings file (a folder, a FIFO, a device, megabytes) is refused as damage.
    if (!QFileInfo::exists(fileName)) {
        EditName->setText(ConsoleTexts::DefaultAdminName);
        EditNumber->setText(ConsoleTexts::DefaultAdminNumber);
        ButtonSave->setEnabled(true);
        return;
    }
    QStringList lines;
    try {
        lines = ReadTextFileLines(fileName, SettingsFileMaxBytes);
    } catch (const EInOutError &error) {
        // A file that cannot be read is the system's short word, as ever; one that is there but
        // is no settings file is named, in the box and in the log, so that it can be mended.
        if (!IsUnusableFile(error))
            throw;
        const QString text = ConsoleTexts::SettingsDamaged.arg(fileName, error.Message());
        Log(text);
        throw EInOutError(text, error.ErrorCode());
    }
    // Missing lines read as empty, like reading past the end of a short file.
    EditName->setText(lines.value(0));
    const QString number = lines.value(1);
    EditNumber->setText(number.isEmpty() ? ConsoleTexts::DefaultAdminNumber : number);
    PathSound = lines.value(2);
    ShowPathSound();
    // Only now do the boxes hold what Save may write back; a file that could not be read
    // leaves Save off, so it is never overwritten with the samples.
    ButtonSave->setEnabled(true);
}

void TFormMain::ButtonSaveClick()
{
    // A number that names no read-flag column would make every later refresh fail; it is not
    // stored.
    if (!ReadFlagColumn(EditNumber->text()))
        throw Exception(ConsoleTexts::InvalidAdminNumber);
    // Written beside the old file and put in its place only when whole: a full disk or a
    // read-only folder leaves the stored settings as they were.
    WriteTextFileLines(HomePath + ConsoleTexts::SettingsFileName,
                       {EditName->text(), EditNumber->text(), PathSound});
}

void TFormMain::ButtonPathSoundClick()
{
    OpenDialog->setDirectory(ExePath + ConsoleTexts::SoundFolder);
    const std::optional<QString> chosen = ExecuteOpenDialog(*OpenDialog);
    if (!chosen)
        return;
    // Any confirmed name is taken, an existing file or not, as the platform's open dialog
    // takes it.
    PathSound = WithDefaultExtension(*chosen, ConsoleTexts::SoundDefaultSuffix);
    ShowPathSound();
}
