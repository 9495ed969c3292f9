// The alert chain at a glance on "Настройки": the tray, the notification server, the sound and
// the administrator number, each on its line, and "Проверить" to try the sound and the balloon
// now. An administrator who hears nothing knows why before a user waits.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/AlertChain.h"
#include "console/ReadMarking.h"
#include "console/Settings.h"
#include "platform/Guard.h"
#include "kit/DesktopIntegration.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

TAlertChain::TAlertChain(const TLinks &links, QObject *parent)
    : QObject(parent), F(links)
{
    // Below the settings' own controls, whose places stay as they were laid out.
    LabelAlertChain = new QLabel(F.TabSheet3);
    LabelAlertChain->setObjectName(QStringLiteral("LabelAlertChain"));
    LabelAlertChain->setGeometry(5, 150, 560, 72);
    LabelAlertChain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelAlertChain->setTextFormat(Qt::PlainText);
    ButtonCheckAlert = new QPushButton(ConsoleTexts::CheckAlert, F.TabSheet3);
    ButtonCheckAlert->setObjectName(QStringLiteral("ButtonCheckAlert"));
    ButtonCheckAlert->setGeometry(3, 226, 143, 25);

    connect(ButtonCheckAlert, &QAbstractButton::clicked, this, Guarded([this] { ButtonCheckAlertClick(); }));
    connect(F.PageControl, &QTabWidget::currentChanged, this, [this] {
        if (F.PageControl->currentWidget() == F.TabSheet3)
            ShowAlertChain();
    });
    connect(&F.Settings, &TSettings::AlertSettingsChanged, this, [this] { ShowAlertChainSettings(); });
}

QStringList TAlertChain::AlertChainHostLines() const
{
    QStringList lines;
    switch (F.Tray.Kind()) {
    case TTrayHostKind::XEmbed: lines << ConsoleTexts::ChainTrayXEmbed; break;
    case TTrayHostKind::StatusNotifier: lines << ConsoleTexts::ChainTrayStatusNotifier; break;
    case TTrayHostKind::System: lines << ConsoleTexts::ChainTraySystem; break;
    case TTrayHostKind::None: lines << ConsoleTexts::ChainTrayNone; break;
    }
    const QString server = F.Tray.NotificationServerName();
    lines << (server.isEmpty() ? ConsoleTexts::ChainNoNotificationServer : ConsoleTexts::ChainNotificationServer.arg(server));
    return lines;
}

QStringList TAlertChain::AlertChainSettingLines() const
{
    QStringList lines;
    const QString problem = SoundFileProblem(F.Settings.PathSound);
    lines << (problem.isEmpty() ? ConsoleTexts::ChainSoundGood.arg(F.Settings.PathSound)
                                : ConsoleTexts::ChainSoundBad.arg(problem, F.Settings.PathSound)).trimmed();
    const QString number = F.Settings.AdminNumber();
    lines << (ReadFlagColumn(number) ? ConsoleTexts::ChainNumberGood.arg(number) : ConsoleTexts::ChainNumberBad.arg(number));
    return lines;
}

QStringList TAlertChain::AlertChainLines() const
{
    return AlertChainHostLines() + AlertChainSettingLines();
}

void TAlertChain::ShowAlertChain()
{
    FAlertChainHostLines = AlertChainHostLines();
    LabelAlertChain->setText((FAlertChainHostLines + AlertChainSettingLines()).join(u'\n'));
}

void TAlertChain::ShowAlertChainSettings()
{
    // Judged again as the administrator types the number or picks the sound, so the page never
    // shows a verdict on a value it no longer holds. The desktop's lines are not asked again
    // for a keystroke (the notification server's answer may take a second).
    if (LabelAlertChain == nullptr || FAlertChainHostLines.isEmpty())
        return;
    LabelAlertChain->setText((FAlertChainHostLines + AlertChainSettingLines()).join(u'\n'));
}

void TAlertChain::ButtonCheckAlertClick()
{
    F.Alert.PlayNotify();
    F.Tray.ShowBalloon(ConsoleTexts::UnreadBalloonTitle, ConsoleTexts::CheckAlertText);
    ShowAlertChain();
}
