#pragma once
// The administrator's settings on "Настройки": name, number and sound, read once at start-up and
// written only by Save; the sound's choice; the number's state, said where the administrator
// looks; the program's version.
#include "console/ConsolePaths.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TSettings : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QWidget *Window = nullptr;          // parent of the open-file dialog
        QLineEdit *EditName = nullptr;
        QLineEdit *EditNumber = nullptr;
        QLabel *LabelPathSound = nullptr;
        QLabel *LabelAppVersion = nullptr;
        // Above the user list: the number's state where the administrator looks.
        QLabel *LabelAdminNumber = nullptr;
        QPushButton *ButtonSave = nullptr;
        QPushButton *ButtonPathSound = nullptr;
    };
    // `log`: a damaged settings file is said in the event log too.
    TSettings(const TWidgets &widgets, const TConsolePaths &paths, std::function<void(const QString &)> log,
              QObject *parent);

    // The sound file of the alert.
    QString PathSound;
    // The author of replies, and the two-digit administrator number, as the boxes hold them.
    QString AdminName() const;
    QString AdminNumber() const;

    // Reads the settings file into the boxes (the samples when there is none). Raises; Save
    // stays off then, so the file is never overwritten with the samples.
    void ReadSettings();
    void ButtonSaveClick();
    void ButtonPathSoundClick();
    void ShowAppVersion(const QString &version);

    QFileDialog *OpenDialog = nullptr;
    // Shows the open-file dialog and gives the confirmed name, or nothing on cancel. Tests
    // replace it so that no modal dialog runs.
    std::function<std::optional<QString>(QFileDialog &)> ExecuteOpenDialog;

signals:
    // The number typed or the sound chosen: whoever judges them judges again.
    void AlertSettingsChanged();

private:
    void ShowPathSound();
    void ShowAdministratorNumberState();

    TWidgets F;
    const TConsolePaths &FPaths;
    std::function<void(const QString &)> FLog;
};
