-- Demo content for the support database: subscribers with Cyrillic and Latin logins, a few
-- conversations in both directions, users still unread for administrator 01, and two
-- announcements stored once per subscriber. Times are relative to the server's clock so the
-- list looks current whenever the demo starts.

INSERT INTO zeltaro_users
  (account_id, login, date_last_write, date_last_read, admin01_read, admin02_read, admin03_read, AndroidPelnix, AndroidPelnixPro)
VALUES
  (10234, 'ivanov_a',     NOW() - INTERVAL 3 MINUTE,  NOW() - INTERVAL 1 DAY,   0, 0, 1, 1, 0),
  (10871, 'Смирнова',     NOW() - INTERVAL 12 MINUTE, NOW() - INTERVAL 2 HOUR,  0, 1, 1, 0, 1),
  (11002, 'petrov77',     NOW() - INTERVAL 40 MINUTE, NOW() - INTERVAL 50 MINUTE, 1, 1, 1, 1, 0),
  (11345, 'Кузнецов_ИП',  NOW() - INTERVAL 2 HOUR,    NOW() - INTERVAL 3 HOUR,  0, 0, 0, 0, 0),
  (11760, 'olga.k',       NOW() - INTERVAL 5 HOUR,    NOW() - INTERVAL 4 HOUR,  1, 1, 1, 0, 1),
  (12011, 'Сергей',       NOW() - INTERVAL 1 DAY,     NOW() - INTERVAL 1 DAY,   1, 1, 1, 1, 0),
  (12222, 'nikolaev',     NOW() - INTERVAL 1 DAY,     NULL,                     1, 1, 1, 0, 0),
  (12409, 'Фёдорова',     NOW() - INTERVAL 2 DAY,     NOW() - INTERVAL 2 DAY,   1, 1, 1, 1, 1),
  (12555, 'dmitry_v',     NOW() - INTERVAL 2 DAY,     NOW() - INTERVAL 2 DAY,   1, 1, 1, 0, 0),
  (12780, 'Алёна',        NOW() - INTERVAL 3 DAY,     NOW() - INTERVAL 3 DAY,   1, 1, 1, 0, 1),
  (13001, 'sokolov',      NOW() - INTERVAL 4 DAY,     NOW() - INTERVAL 4 DAY,   1, 1, 1, 1, 0),
  (13150, 'Морозов',      NOW() - INTERVAL 5 DAY,     NOW() - INTERVAL 5 DAY,   1, 1, 1, 0, 0),
  (13299, 'anna_m',       NOW() - INTERVAL 6 DAY,     NOW() - INTERVAL 6 DAY,   1, 1, 1, 1, 0),
  (13404, 'Волков',       NOW() - INTERVAL 7 DAY,     NOW() - INTERVAL 7 DAY,   1, 1, 1, 0, 0),
  (13512, 'lebedev_s',    NOW() - INTERVAL 8 DAY,     NOW() - INTERVAL 8 DAY,   1, 1, 1, 0, 0),
  (13688, 'Козлова',      NOW() - INTERVAL 9 DAY,     NOW() - INTERVAL 9 DAY,   1, 1, 1, 1, 0),
  (13790, 'novikov',      NOW() - INTERVAL 10 DAY,    NOW() - INTERVAL 10 DAY,  1, 1, 1, 0, 0),
  (13845, 'Павлов',       NOW() - INTERVAL 11 DAY,    NOW() - INTERVAL 11 DAY,  1, 1, 1, 0, 1),
  (13901, 'egorova',      NOW() - INTERVAL 12 DAY,    NOW() - INTERVAL 12 DAY,  1, 1, 1, 0, 0),
  (14010, 'Семёнов',      NOW() - INTERVAL 14 DAY,    NOW() - INTERVAL 14 DAY,  1, 1, 1, 1, 0),
  (14123, 'golubev',      NOW() - INTERVAL 15 DAY,    NOW() - INTERVAL 15 DAY,  1, 1, 1, 0, 0),
  (14256, 'Виноградова',  NOW() - INTERVAL 17 DAY,    NOW() - INTERVAL 17 DAY,  1, 1, 1, 0, 0),
  (14370, 'bogdanov',     NOW() - INTERVAL 20 DAY,    NOW() - INTERVAL 20 DAY,  1, 1, 1, 1, 0),
  (14488, 'Воробьёв',     NOW() - INTERVAL 22 DAY,    NOW() - INTERVAL 22 DAY,  1, 1, 1, 0, 0),
  (14590, 'mikhailova',   NOW() - INTERVAL 25 DAY,    NOW() - INTERVAL 25 DAY,  1, 1, 1, 0, 1),
  (14633, 'Андреев',      NOW() - INTERVAL 28 DAY,    NOW() - INTERVAL 28 DAY,  1, 1, 1, 0, 0),
  (14701, 'zaitsev',      NOW() - INTERVAL 30 DAY,    NOW() - INTERVAL 30 DAY,  1, 1, 1, 0, 0),
  (14812, 'Романова',     NOW() - INTERVAL 35 DAY,    NOW() - INTERVAL 35 DAY,  1, 1, 1, 1, 0),
  (14920, 'orlov',        NOW() - INTERVAL 40 DAY,    NOW() - INTERVAL 40 DAY,  1, 1, 1, 0, 0),
  (15033, 'Макаров',      NULL,                       NULL,                     1, 1, 1, 0, 0);

-- Conversations: direction 0 from the user (service_text names the client), 1 from support.
INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, `text`, service_text, masss_message) VALUES
  (10234, NOW() - INTERVAL 2 DAY,                 1, 0, NULL, 'Здравствуйте! Не работает интернет с утра.', 'ivanov_a:', 0),
  (10234, NOW() - INTERVAL 2 DAY + INTERVAL 5 MINUTE, 1, 1, 'Администратор', 'Добрый день! Перезагрузите, пожалуйста, роутер и напишите, помогло ли.', NULL, 0),
  (10234, NOW() - INTERVAL 2 DAY + INTERVAL 20 MINUTE, 1, 0, NULL, 'Перезагрузил, не помогло. Лампочка WAN мигает красным.', 'ivanov_a:', 0),
  (10234, NOW() - INTERVAL 2 DAY + INTERVAL 31 MINUTE, 1, 1, 'Администратор', 'Передали заявку монтажникам, мастер приедет завтра с 10 до 14.', NULL, 0),
  (10234, NOW() - INTERVAL 3 MINUTE,              0, 0, NULL, 'Мастер так и не пришёл. Когда ждать?', 'ivanov_a:', 0),
  (10871, NOW() - INTERVAL 1 HOUR,                0, 0, NULL, 'Добрый вечер. Как сменить тариф на «Домашний 100»?', 'Android:', 0),
  (10871, NOW() - INTERVAL 12 MINUTE,             0, 0, NULL, 'И ещё: можно ли перенести оплату на следующий месяц?', 'Android:', 0),
  (11002, NOW() - INTERVAL 50 MINUTE,             1, 0, NULL, 'Hello, my payment of 500 rub is not on the balance yet.', 'petrov77:', 0),
  (11002, NOW() - INTERVAL 45 MINUTE,             1, 1, 'Администратор', 'Платёж поступил, баланс обновится в течение часа.', NULL, 0),
  (11002, NOW() - INTERVAL 40 MINUTE,             1, 0, NULL, 'Спасибо, всё пришло!', 'petrov77:', 0),
  (11345, NOW() - INTERVAL 2 HOUR,                0, 0, NULL, 'Прошу выставить счёт для юрлица за март.\r\nИНН 7701234567, КПП 770101001.', 'Кузнецов_ИП:', 0),
  (11760, NOW() - INTERVAL 6 HOUR,                1, 0, NULL, 'Не открывается личный кабинет в приложении.', 'Android Pro:', 0),
  (11760, NOW() - INTERVAL 5 HOUR,                1, 1, 'Администратор', 'Обновите приложение до последней версии, ошибка исправлена.', NULL, 0),
  (12011, NOW() - INTERVAL 1 DAY,                 1, 0, NULL, 'Подскажите пароль от Wi-Fi по умолчанию.', 'Сергей:', 0),
  (12011, NOW() - INTERVAL 1 DAY + INTERVAL 3 MINUTE, 1, 1, 'Администратор', 'Он напечатан на наклейке снизу роутера.', NULL, 0),
  (12409, NOW() - INTERVAL 2 DAY,                 1, 0, NULL, 'Спасибо за быструю помощь!', 'Android:', 0),
  (12780, CURDATE() - INTERVAL 3 DAY,             1, 0, NULL, 'Можно ли подключить второй ТВ-приставку?', 'Алёна:', 0),
  (12780, CURDATE() - INTERVAL 3 DAY + INTERVAL 9 HOUR, 1, 1, 'Администратор', 'Да, можно. Стоимость аренды — 99 руб. в месяц.', NULL, 0);

-- Two announcements, one row per subscriber each.
INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, masss_message, `text`)
  SELECT account_id, NOW() - INTERVAL 6 DAY, 0, 1, 'Объявление', 1,
         'Уважаемые абоненты! В ночь с субботы на воскресенье с 02:00 до 05:00 проводятся плановые работы на сети.\r\nВозможны кратковременные перерывы связи.'
  FROM zeltaro_users;
INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, masss_message, `text`)
  SELECT account_id, NOW() - INTERVAL 1 DAY, 0, 1, 'Объявление', 1,
         'С 1-го числа следующего месяца доступен новый тариф «Домашний 300». Подробности в приложении.'
  FROM zeltaro_users;
