#pragma once
// The console's own words and file names, each written once.
#include "platform/ProgramName.h"

#include <QString>

namespace ConsoleTexts {

// Name of the autostart entry: the program's own.
inline const QString AutostartName = ProgramName.toString();
inline const QString SettingsFileName = QStringLiteral("Zeltaro.ini");
inline const QString LogFileName = QStringLiteral("Zeltaro.log");
// Folder beside the executable where the sound dialog opens.
inline const QString SoundFolder = QStringLiteral("Sound/");
inline const QString SoundDefaultSuffix = QStringLiteral("Wav");

inline const QString LogStart = QStringLiteral("Запуск");
inline const QString LogEnd = QStringLiteral("Завершение");

inline const QString DefaultAdminName = QStringLiteral("Администратор");
inline const QString DefaultAdminNumber = QStringLiteral("01");

// Shown beside a number that names no read-flag column, and raised by Save for it.
inline const QString InvalidAdminNumber = QStringLiteral("Номер администратора должен быть 01, 02 или 03");
// Shown above the user list while the number names no read-flag column (nobody is ever unread
// then, so nothing alerts), and logged once for each such number a refresh meets.
inline const QString AdminNumberAlertsOff = InvalidAdminNumber + QStringLiteral(": оповещения отключены");

// Raised by an operation that needs the database when start-up stopped before making the data
// module.
inline const QString NoDataModule = QStringLiteral("Нет подключения к базе данных: запуск программы не завершён");

// The unread alert's balloon.
inline const QString UnreadBalloonTitle = QStringLiteral("Техподдержка");
inline const QString UnreadBalloonText = QStringLiteral("У вас есть не прочитанные сообщения!");
// The label of the notification's action, shown as a button by the servers that show actions.
inline const QString UnreadBalloonAction = QStringLiteral("Открыть");
// The alert's lines in the event log.
inline const QString LogBalloonShown = QStringLiteral("Show PlayNotify, set BShowNotify:=False");
inline const QString LogBalloonClearedByClear = QStringLiteral("Clear BalloonHint (AClear = True)");
inline const QString LogBalloonClearedWhileDisarmed = QStringLiteral("Clear BalloonHint (BShowNotify = False)");
inline const QString LogAlertTick = QStringLiteral("Play and show Notify");

// Raised by "Отправить" while no user is selected: a reply stored for nobody would be lost.
inline const QString NoUserToReplyTo = QStringLiteral("Ответ не отправлен: не выбран пользователь");

// A log entry that could not be written (%1 the file, %2 the system's reason); shown once,
// after which the console goes on without its log until a write succeeds again.
inline const QString LogWriteFailed = QStringLiteral(
    "Не удалось записать журнал событий %1: %2. Программа продолжает работу без журнала");

// A reply or an announcement with characters that the connection's character set cannot hold
// is not stored: %1 is the set, %2 the characters.
inline const QString ReplyTextNotHeld = QStringLiteral(
    "Ответ не отправлен: кодировка подключения к базе данных (%1) не может передать символы %2. "
    "Замените или удалите их и отправьте ответ снова");
inline const QString ReplyAuthorNotHeld = QStringLiteral(
    "Ответ не отправлен: кодировка подключения к базе данных (%1) не может передать символы %2 "
    "в имени администратора. Исправьте имя на странице «Настройки»");
inline const QString AnnouncementTextNotHeld = QStringLiteral(
    "Объявление не отправлено: кодировка подключения к базе данных (%1) не может передать символы %2. "
    "Замените или удалите их и отправьте объявление снова");
// After this many characters the box only counts the rest: %1.
inline const QString MoreCharactersNotHeld = QStringLiteral(" и ещё %1");

// Above the user list while the server is out of reach.
inline const QString OfflineSince = QStringLiteral("Нет связи с сервером с %1");
inline const QString OfflineListUpdated = QStringLiteral(" · список обновлён в %1");

// The alert chain on "Настройки", and its test.
inline const QString ChainTrayXEmbed = QStringLiteral("Трей: есть (X11)");
inline const QString ChainTrayStatusNotifier = QStringLiteral("Трей: есть (StatusNotifier)");
inline const QString ChainTrayNone = QStringLiteral("Трей: нет (окно не прячется, значок не мигает)");
inline const QString ChainNotificationServer = QStringLiteral("Сервер уведомлений: %1");
inline const QString ChainNoNotificationServer = QStringLiteral("Сервер уведомлений: нет");
inline const QString ChainSoundGood = QStringLiteral("Звук: в порядке (%1)");
inline const QString ChainSoundBad = QStringLiteral("Звук: не будет слышен: %1 %2");
inline const QString ChainNumberGood = QStringLiteral("Номер администратора: %1, в порядке");
inline const QString ChainNumberBad = QStringLiteral("Номер администратора: «%1» неверен, оповещения отключены");
inline const QString CheckAlert = QStringLiteral("Проверить");
inline const QString CheckAlertText = QStringLiteral("Проверка оповещения: так приходит сообщение о непрочитанных.");

// The keys, named where they act.
inline const QString SearchKeys = QStringLiteral("Поиск по логину: Ctrl+F; Esc очищает");
inline const QString SendKeys = QStringLiteral("Отправить ответ: Ctrl+Enter в поле ответа");
inline const QString ListKeys = QStringLiteral("F5: обновить список и переписку; Ctrl+↓ / Ctrl+↑: следующий / предыдущий непрочитанный");

// Under the announcement's choice of recipients: how many users it would reach.
inline const QString RecipientCount = QStringLiteral("Получателей: %1");

} // namespace ConsoleTexts
