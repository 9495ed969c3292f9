// The alert chain at a glance on "Настройки": the tray, the notification server, the sound and
// the administrator number, each on its line, and "Проверить" to try the sound and the balloon
// now. An administrator who hears nothing knows why before a user waits.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "kit/DesktopNotifier.h"
#include "kit/TrayIcon.h"

#include <QLabel>
#include <QPushButton>

void TFormMain::BuildAlertChain()
{
    // Below the settings' own controls, whose places stay as they were laid out.
    LabelAlertChain = new QLabel(TabSheet3);
    LabelAlertChain->setObjectName(QStringLiteral("LabelAlertChain"));
    LabelAlertChain->setGeometry(5, 150, 560, 72);
    LabelAlertChain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelAlertChain->setTextFormat(Qt::PlainText);
    ButtonCheckAlert = new QPushButton(ConsoleTexts::CheckAlert, TabSheet3);
    ButtonCheckAlert->setObjectName(QStringLiteral("ButtonCheckAlert"));
    ButtonCheckAlert->setGeometry(3, 226, 143, 25);
}

QStringList TFormMain::AlertChainHostLines() const
{
    QStringList lines;
    switch (TrayIcon->Kind()) {
    case TTrayIcon::TKind::XEmbed: lines << ConsoleTexts::ChainTrayXEmbed; break;
    case TTrayIcon::TKind::StatusNotifier: lines << ConsoleTexts::ChainTrayStatusNotifier; break;
    case TTrayIcon::TKind::None: lines << ConsoleTexts::ChainTrayNone; break;
    }
    const QString server = TDesktopNotifier::ServerName();
    lines << (server.isEmpty() ? ConsoleTexts::ChainNoNotificationServer : ConsoleTexts::ChainNotificationServer.arg(server));
    return lines;
}

QStringList TFormMain::AlertChainSettingLines() const
{
    QStringList lines;
    const QString problem = SoundFileProblem(PathSound);
    lines << (problem.isEmpty() ? ConsoleTexts::ChainSoundGood.arg(PathSound)
                                : ConsoleTexts::ChainSoundBad.arg(problem, PathSound)).trimmed();
    const QString number = EditNumber->text();
    lines << (ReadFlagColumn(number) ? ConsoleTexts::ChainNumberGood.arg(number) : ConsoleTexts::ChainNumberBad.arg(number));
    return lines;
}

QStringList TFormMain::AlertChainLines() const
{
    return AlertChainHostLines() + AlertChainSettingLines();
}

void TFormMain::ShowAlertChain()
{
    FAlertChainHostLines = AlertChainHostLines();
    LabelAlertChain->setText((FAlertChainHostLines + AlertChainSettingLines()).join(u'\n'));
}

void TFormMain::ShowAlertChainSettings()
{
    // Judged again as the administrator types the number or picks the sound, so the page never
    // shows a verdict on a value it no longer holds. The desktop's lines are not asked again
    // for a keystroke (the notification server's answer may take a second).
    if (LabelAlertChain == nullptr || FAlertChainHostLines.isEmpty())
        return;
    LabelAlertChain->setText((FAlertChainHostLines + AlertChainSettingLines()).join(u'\n'));
}

void TFormMain::ButtonCheckAlertClick()
{
    PlayNotify();
    TrayIcon->ShowBalloon(ConsoleTexts::UnreadBalloonTitle, ConsoleTexts::CheckAlertText);
    ShowAlertChain();
}
