-- The support database as the console uses it. Other writers (the users' client applications)
-- share these tables; columns beyond these may exist and are ignored by the console.

CREATE TABLE zeltaro_users (
  account_id       INT          NOT NULL,
  login            VARCHAR(50)  NULL,
  date_last_write  DATETIME     NULL,
  date_last_read   DATETIME     NULL,
  admin01_read     INT          NULL DEFAULT 1,
  admin02_read     INT          NULL DEFAULT 1,
  admin03_read     INT          NULL DEFAULT 1,
  AndroidPelnix    INT          NULL DEFAULT 0,
  AndroidPelnixPro INT          NULL DEFAULT 0,
  PRIMARY KEY (account_id),
  -- the user list: newest writer first, then by login
  KEY ix_users_list (date_last_write DESC, login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE zeltaro_message (
  id            BIGINT    NOT NULL AUTO_INCREMENT,
  account_id    INT       NULL,
  `date`        DATETIME  NULL,
  `read`        INT       NULL DEFAULT 0,
  direction     INT       NULL,
  author        LONGTEXT  NULL,
  `text`        LONGTEXT  NULL,
  service_text  LONGTEXT  NULL,
  -- a reply is stored without this column and must count as an ordinary message
  masss_message INT       NULL DEFAULT 0,
  PRIMARY KEY (id),
  -- one user's conversation, oldest first
  KEY ix_message_conversation (account_id, masss_message, `date`),
  -- the announcement list
  KEY ix_message_announcements (masss_message, `date`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
