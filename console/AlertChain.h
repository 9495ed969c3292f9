#pragma once
// The alert chain at a glance on "Настройки": the tray, the notification server, the sound and
// the administrator number, each on its line, and "Проверить" to try the sound and the balloon
// now. An administrator who hears nothing knows why before a user waits.
#include <QObject>
#include <QStringList>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TReadMarking;
class TSettings;
class TDesktopIntegration;

class TAlertChain : public QObject {
    Q_OBJECT
public:
    struct TLinks {
        QTabWidget *PageControl = nullptr;
        QWidget *TabSheet3 = nullptr;   // "Настройки", where the chain is shown
        TSettings &Settings;
        TDesktopIntegration &Tray;
        // Plays the sound for "Проверить".
        TReadMarking &Alert;
    };
    TAlertChain(const TLinks &links, QObject *parent);

    QLabel *LabelAlertChain = nullptr;
    QPushButton *ButtonCheckAlert = nullptr;
    // One line per link: the tray, the notification server, the sound, the number.
    QStringList AlertChainLines() const;
    void ShowAlertChain();
    // The sound's and the number's lines judged again, the desktop's kept from the last check.
    void ShowAlertChainSettings();
    // Plays the sound and shows a test balloon now.
    void ButtonCheckAlertClick();

private:
    QStringList AlertChainHostLines() const;
    QStringList AlertChainSettingLines() const;

    TLinks F;
    // The tray's and the notification server's lines of the last full check.
    QStringList FAlertChainHostLines;
};
