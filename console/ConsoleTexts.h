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

// A settings file that is there but is no settings file (%1 the file, %2 why): start-up stops
// there, and Save stays off, so nothing is written over it.
inline const QString SettingsDamaged = QStringLiteral(
    "Файл настроек %1 не прочитан: %2. Исправьте или удалите его и перезапустите программу");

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

// Asked before a reply is stored when another one reached the user after the conversation on
// view: %1 its author, %2 its time, %3 its text.
inline const QString AnsweredMeanwhile = QStringLiteral(
    "Пока вы писали, пользователю уже ответили: %1, %2\n\n%3\n\nОтправить всё равно?");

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

// Above the announcement list while it is read.
inline const QString AnnouncementsLoading = QStringLiteral("Загрузка списка рассылок…");
// Above the list once an announcement has been stored, while the box still holds its text: the
// button stays off until the text changes, and this says why.
inline const QString AnnouncementStored = QStringLiteral("Объявление сохранено для получателей в %1.");
// Asked before the text of the announcement stored last is stored again.
inline const QString AnnouncementAgainQuestion = QStringLiteral(
    "Это объявление уже сохранено для получателей. Отправить его ещё раз? Каждый получатель получит вторую копию.");

// How long a user this administrator has not read has waited since writing: %1 minutes; %1
// hours and %2 minutes.
inline const QString WaitingMinutes = QStringLiteral("%1 мин");
inline const QString WaitingHours = QStringLiteral("%1 ч %2 мин");
inline const QString WaitingColumn = QStringLiteral("Ждёт");
// Above the user list while users wait: %1 how many; then who waits longest, %1 the login, %2
// the wait.
inline const QString WaitingCount = QStringLiteral("Ждут ответа: %1");
inline const QString WaitingLongest = QStringLiteral(" · дольше всех — %1, %2");

// Search in the messages of every user.
inline const QString MessageSearchPage = QStringLiteral("Поиск по сообщениям");
inline const QString MessageSearchPlaceholder = QStringLiteral("Текст в сообщениях всех пользователей");
inline const QString MessageSearchFind = QStringLiteral("Найти");
inline const QString MessageSearchCancel = QStringLiteral("Отмена");
inline const QString MessageSearchLogin = QStringLiteral("Логин");
inline const QString MessageSearchDate = QStringLiteral("Дата");
inline const QString MessageSearchText = QStringLiteral("Сообщение");
inline const QString MessageSearchAccount = QStringLiteral("ЛС %1");
inline const QString MessageSearchRunning = QStringLiteral("Поиск…");
inline const QString MessageSearchCancelled = QStringLiteral("Поиск отменён");
// %1 how many, %2 the seconds it took.
inline const QString MessageSearchFound = QStringLiteral("Найдено: %1 · %2 с");
inline const QString MessageSearchFirst = QStringLiteral("Показаны %1 самых новых · %2 с");
inline const QString MessageSearchNone = QStringLiteral("Ничего не найдено · %1 с");
inline const QString MessageSearchFailed = QStringLiteral("Поиск не выполнен: %1");
inline const QString MessageSearchNoUser = QStringLiteral("Этого пользователя нет в списке");
inline const QString MessageSearchKeys = QStringLiteral("Поиск по сообщениям: Ctrl+Shift+F");

// The team's figures.
inline const QString StatisticsPage = QStringLiteral("Статистика");
inline const QString StatisticsPeriod = QStringLiteral("%1 дней");
inline const QString StatisticsRefresh = QStringLiteral("Обновить");
inline const QString StatisticsCopy = QStringLiteral("Копировать");
inline const QString StatisticsLoading = QStringLiteral("Чтение…");
inline const QString StatisticsRead = QStringLiteral("Прочитано в %1");
inline const QString StatisticsFailed = QStringLiteral("Статистика не прочитана: %1");
inline const QString StatisticsDay = QStringLiteral("День");
inline const QString StatisticsFromUsers = QStringLiteral("От пользователей");
inline const QString StatisticsReplies = QStringLiteral("Ответов");
inline const QString StatisticsMedian = QStringLiteral("Медиана до ответа, мин");
inline const QString StatisticsP90 = QStringLiteral("90-й процентиль, мин");
inline const QString StatisticsAuthor = QStringLiteral("Автор");
inline const QString StatisticsAdmin = QStringLiteral("Администратор");
inline const QString StatisticsUnread = QStringLiteral("Не прочитаны");
inline const QString StatisticsMessagesChart = QStringLiteral("Сообщения и ответы по дням");
inline const QString StatisticsFirstReplyChart = QStringLiteral("Время до первого ответа, мин");
inline const QString StatisticsAuthorsChart = QStringLiteral("Ответы по авторам");
inline const QString StatisticsUnreadChart = QStringLiteral("Не прочитаны администратором сейчас");

// Above the user list while the server is out of reach.
inline const QString OfflineSince = QStringLiteral("Нет связи с сервером с %1");
inline const QString OfflineListUpdated = QStringLiteral(" · список обновлён в %1");

// The alert chain on "Настройки", and its test.
inline const QString ChainTrayXEmbed = QStringLiteral("Трей: есть (X11)");
inline const QString ChainTrayStatusNotifier = QStringLiteral("Трей: есть (StatusNotifier)");
inline const QString ChainTraySystem = QStringLiteral("Трей: есть (область уведомлений Windows)");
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
// In place of the number while it is counted.
inline const QString RecipientCountPending = QStringLiteral("…");

// The administrator's reply templates: beside the reply box, and their editor on "Настройки".
inline const QString ReplyTemplatesFileName = QStringLiteral("ZeltaroTemplates.txt");
inline const QString Templates = QStringLiteral("Шаблоны");
inline const QString TemplatesGroup = QStringLiteral("Шаблоны ответов");
inline const QString TemplateAdd = QStringLiteral("Добавить");
inline const QString TemplateChange = QStringLiteral("Изменить");
inline const QString TemplateRemove = QStringLiteral("Удалить");
inline const QString TemplateUp = QStringLiteral("Выше");
inline const QString TemplateDown = QStringLiteral("Ниже");
inline const QString TemplatesKeys = QStringLiteral(
    "Шаблоны ответов: щелчок по шаблону или Alt+1 … Alt+9 вставляют его в поле ответа на место курсора "
    "(выделенный текст заменяется); правка на странице «Настройки»");
inline const QString TemplatesEditorKeys = QStringLiteral(
    "Alt+1 … Alt+9 вставляют первые девять шаблонов в поле ответа на странице «Основное»");
inline const QString TemplatesNone = QStringLiteral(
    "Шаблонов пока нет: напишите текст в поле справа и нажмите «Добавить»");
// %1 the file, %2 why it could not be read.
inline const QString TemplatesDamaged = QStringLiteral(
    "Файл шаблонов %1 не прочитан: %2. Список шаблонов пуст, файл оставлен как есть. Исправьте его "
    "и перезапустите программу или составьте список заново: при первом изменении списка "
    "повреждённый файл будет сохранён рядом под другим именем");
inline const QString TemplatesDamagedMenu = QStringLiteral(
    "Файл шаблонов повреждён: подробности на странице «Настройки»");
inline const QString TemplatesDamagedKept = QStringLiteral("Повреждённый файл шаблонов сохранён как %1");
// Why a file of templates is damaged: %1 the encoding; %1 the most it may hold; %1 the line.
inline const QString TemplatesBadEncoding = QStringLiteral("в нём есть байты не в кодировке %1");
inline const QString TemplatesTooMany = QStringLiteral("в нём больше %1 шаблонов");
inline const QString TemplatesBadBackslash = QStringLiteral(
    "строка %1: после «\\» может стоять только «n» или «\\»");
inline const QString TemplateEmpty = QStringLiteral("Шаблон пуст: напишите его текст");
inline const QString TemplatesNotRead = QStringLiteral("Шаблоны не прочитаны: запуск программы не завершён");

} // namespace ConsoleTexts
