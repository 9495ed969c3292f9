// The administrator's settings: read once at start-up, written only by Save; the sound choice.
#include "console/Settings.h"

#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/InOutError.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Three short lines; a file of this size is something else.
constexpr qint64 SettingsFileMaxBytes = 64 * 1024;
}

TSettings::TSettings(const TWidgets &widgets, const TConsolePaths &paths, std::function<void(const QString &)> log,
                     QObject *parent)
    : QObject(parent), F(widgets), FPaths(paths), FLog(std::move(log))
{
    OpenDialog = new QFileDialog(F.Window);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Any name the administrator confirms is taken, not only an existing file.
    OpenDialog->setFileMode(QFileDialog::AnyFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(ConsoleTexts::SoundDefaultSuffix);
    // Modal to the window only: the tray and its menu stay usable while it is open.
    OpenDialog->setWindowModality(Qt::WindowModal);
    ExecuteOpenDialog = [](QFileDialog &dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };

    // Save writes what the boxes hold: until start-up has read the stored settings into them,
    // that would be the form's samples over the administrator's name, number and sound.
    F.ButtonSave->setEnabled(false);
    connect(F.ButtonSave, &QAbstractButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
    connect(F.ButtonPathSound, &QAbstractButton::clicked, this, Guarded([this] { ButtonPathSoundClick(); }));
    connect(F.EditNumber, &QLineEdit::textChanged, this, [this] {
        ShowAdministratorNumberState();
        emit AlertSettingsChanged();
    });
    ShowAdministratorNumberState();
}

QString TSettings::AdminName() const
{
    return F.EditName->text();
}

QString TSettings::AdminNumber() const
{
    return F.EditNumber->text();
}

void TSettings::ReadSettings()
{
    const QString fileName = FPaths.HomePath + ConsoleTexts::SettingsFileName;
    // Only a name that names nothing is a first start; anything else there is read, and what
    // is no settings file (a folder, a FIFO, a device, megabytes) is refused as damage.
    if (!QFileInfo::exists(fileName)) {
        F.EditName->setText(ConsoleTexts::DefaultAdminName);
        F.EditNumber->setText(ConsoleTexts::DefaultAdminNumber);
        F.ButtonSave->setEnabled(true);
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
        FLog(text);
        throw EInOutError(text, error.ErrorCode());
    }
    // Missing lines read as empty, like reading past the end of a short file.
    F.EditName->setText(lines.value(0));
    const QString number = lines.value(1);
    F.EditNumber->setText(number.isEmpty() ? ConsoleTexts::DefaultAdminNumber : number);
    PathSound = lines.value(2);
    ShowPathSound();
    // Only now do the boxes hold what Save may write back; a file that could not be read
    // leaves Save off, so it is never overwritten with the samples.
    F.ButtonSave->setEnabled(true);
}

void TSettings::ButtonSaveClick()
{
    // A number that names no read-flag column would make every later refresh fail; it is not
    // stored.
    if (!ReadFlagColumn(F.EditNumber->text()))
        throw Exception(ConsoleTexts::InvalidAdminNumber);
    // Written beside the old file and put in its place only when whole: a full disk or a
    // read-only folder leaves the stored settings as they were.
    WriteTextFileLines(FPaths.HomePath + ConsoleTexts::SettingsFileName,
                       {F.EditName->text(), F.EditNumber->text(), PathSound});
}

void TSettings::ButtonPathSoundClick()
{
    OpenDialog->setDirectory(FPaths.ExePath + ConsoleTexts::SoundFolder);
    const std::optional<QString> chosen = ExecuteOpenDialog(*OpenDialog);
    if (!chosen)
        return;
    // Any confirmed name is taken, an existing file or not, as the platform's open dialog
    // takes it.
    PathSound = WithDefaultExtension(*chosen, ConsoleTexts::SoundDefaultSuffix);
    ShowPathSound();
}

void TSettings::ShowPathSound()
{
    F.LabelPathSound->setText(PathSound);
    F.LabelPathSound->adjustSize();
    emit AlertSettingsChanged();
}

void TSettings::ShowAppVersion(const QString &version)
{
    F.LabelAppVersion->setText(version);
    F.LabelAppVersion->adjustSize();
}

void TSettings::ShowAdministratorNumberState()
{
    const bool valid = ReadFlagColumn(F.EditNumber->text()).has_value();
    QPalette palette = F.EditNumber->parentWidget()->palette();
    if (!valid) {
        palette.setColor(QPalette::Base, QColor(255, 200, 200));
        palette.setColor(QPalette::Text, QColor(160, 0, 0));
    }
    F.EditNumber->setPalette(palette);
    F.EditNumber->setToolTip(valid ? QString() : ConsoleTexts::InvalidAdminNumber);
    // The settings page is rarely on view: the main page says it too, above the user list.
    if (!valid) {
        QPalette line = F.LabelAdminNumber->parentWidget()->palette();
        line.setColor(QPalette::WindowText, QColor(160, 0, 0));
        F.LabelAdminNumber->setPalette(line);
        F.LabelAdminNumber->setText(ConsoleTexts::AdminNumberAlertsOff);
    }
    F.LabelAdminNumber->setVisible(!valid);
}
