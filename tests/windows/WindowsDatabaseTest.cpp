// The database layer under Wine against the private MariaDB on loopback (scripts/db, reached
// through the ZELTARO_DB_* environment): libmysql.dll loaded from beside the program, and the
// connection's character set converted by the system's code pages both ways, checked by what
// the server itself holds.
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlError.h"
#include "data/sql/SqlQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

std::string Text(const QString &s) { return s.toStdString(); }

QStringList Params(const QString &database, const QString &set)
{
    // A database test never skips for want of a server: no address is a failure.
    const QString port = qEnvironmentVariable("ZELTARO_DB_PORT");
    EXPECT_FALSE(port.isEmpty()) << "ZELTARO_DB_PORT is not set: start the server with scripts/db";
    QStringList params{u"DriverID=MySQL"_s, u"Server="_s + qEnvironmentVariable("ZELTARO_DB_HOST", u"127.0.0.1"_s),
                       u"Port="_s + port, u"User_Name="_s + qEnvironmentVariable("ZELTARO_DB_USER"),
                       u"Password="_s + qEnvironmentVariable("ZELTARO_DB_PASSWORD"), u"CharacterSet="_s + set,
                       u"LoginTimeout=5"_s};
    if (!database.isEmpty())
        params << u"Database="_s + database;
    return params;
}

void Connect(TSqlConnection &connection, const QString &database, const QString &set)
{
    connection.VendorLib = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + u"\\libmysql.dll"_s;
    connection.Params() = Params(database, set);
    connection.Open();
}

class WindowsDatabase : public testing::Test {
protected:
    const QString Database = u"zeltaro_wine_%1"_s.arg(GetCurrentProcessId());

    void SetUp() override
    {
        Connect(Admin, QString(), u"utf8mb4"_s);
        Admin.ExecDirect(u"DROP DATABASE IF EXISTS "_s + Database);
        Admin.ExecDirect(u"CREATE DATABASE "_s + Database + u" CHARACTER SET utf8mb4"_s);
        Admin.ExecDirect(u"CREATE TABLE "_s + Database + u".t (id INT PRIMARY KEY, txt LONGTEXT) CHARACTER SET utf8mb4"_s);
    }
    void TearDown() override
    {
        if (Admin.Connected())
            Admin.ExecDirect(u"DROP DATABASE IF EXISTS "_s + Database);
    }

    // The stored text as the server holds it, in UTF-8 bytes.
    QByteArray StoredUtf8(int id)
    {
        TSqlQuery query(Admin, QString());
        query.SetSQL({u"SELECT HEX(CONVERT(txt USING utf8mb4)) AS h FROM "_s + Database + u".t WHERE id = :id"_s});
        query.ParamByName(u"id"_s).SetAsInteger(id);
        query.Open();
        return QByteArray::fromHex(query.FieldByName(u"h"_s).AsString().toLatin1());
    }

    TSqlConnection Admin;
};

struct TRoundTrip {
    const char *Set;
    QString Stored;     // what the console stores
    QString Held;       // what the server then holds
};

TEST_F(WindowsDatabase, TextsTravelInTheConnectionsSetAndComeBackAsTheyWere)
{
    const TRoundTrip cases[] = {
        {"cp1251", u"Мастер так и не пришёл. Когда ждать? №5"_s, u"Мастер так и не пришёл. Когда ждать? №5"_s},
        {"koi8r", u"Жук и ёж"_s, u"Жук и ёж"_s},
        {"latin1", u"€ café"_s, u"€ café"_s},
        {"utf8mb4", u"Привет 😀 中文"_s, u"Привет 😀 中文"_s},
        // What the set cannot hold is stored as a question mark, character by character.
        {"cp1251", u"я😀中z"_s, u"я??z"_s},
        {"koi8r", u"€Ж"_s, u"?Ж"_s},
    };
    int id = 0;
    for (const TRoundTrip &c : cases) {
        SCOPED_TRACE(c.Set);
        ++id;
        TSqlConnection connection;
        Connect(connection, Database, QString::fromLatin1(c.Set));
        TSqlQuery insert(connection, QString());
        insert.SetSQL({u"INSERT INTO t (id, txt) VALUES (:id, :txt)"_s});
        insert.ParamByName(u"id"_s).SetAsInteger(id);
        insert.ParamByName(u"txt"_s).SetAsString(c.Stored);
        insert.ExecSQL();
        EXPECT_EQ(StoredUtf8(id), c.Held.toUtf8());

        TSqlQuery read(connection, QString());
        read.SetSQL({u"SELECT txt FROM t WHERE id = :id"_s});
        read.ParamByName(u"id"_s).SetAsInteger(id);
        read.Open();
        EXPECT_EQ(Text(read.FieldByName(u"txt"_s).AsString()), Text(c.Held));
    }
}

TEST(WindowsClientLibrary, AMissingLibraryIsReportedByItsPath)
{
    TSqlConnection connection;
    connection.VendorLib = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + u"\\no-such-client.dll"_s;
    connection.Params() = Params(QString(), u"utf8mb4"_s);
    try {
        connection.Open();
        ADD_FAILURE() << "connected without a client library";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(u"no-such-client.dll"_s)) << Text(e.Message());
    }
}

} // namespace
