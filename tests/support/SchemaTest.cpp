// The schema the tests and the demo build on: every column the console reads, with the
// defaults that other writers rely on.
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

TEST(Schema, ReplyWithoutAnnouncementMarkCountsAsOrdinaryMessage)
{
    TScratchDatabase db;
    db.Admin().Exec(QStringLiteral(
        "INSERT INTO zeltaro_message (`account_id`,`date`,`read`,`direction`,`author`,`text`) "
        "VALUES (7, NOW(), 0, 1, 'a', 'b')"));
    EXPECT_EQ(db.Admin().Scalar(QStringLiteral("SELECT masss_message FROM zeltaro_message")), QByteArray("0"));
}

TEST(Schema, UserColumnsExist)
{
    TScratchDatabase db;
    const auto rows = db.Admin().Rows(QStringLiteral(
        "SELECT account_id, login, date_last_write, date_last_read, admin01_read, admin02_read, "
        "admin03_read, AndroidPelnix, AndroidPelnixPro FROM zeltaro_users"));
    EXPECT_TRUE(rows.empty());
    // A login holds 50 characters, Cyrillic ones included.
    const QString login(50, QChar(0x0416));
    db.Admin().Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login) VALUES (1, '%1')").arg(login));
    EXPECT_EQ(QString::fromUtf8(db.Admin().Scalar(QStringLiteral("SELECT login FROM zeltaro_users"))), login);
}
