// The conversation of the two peers: the bare client library and Qt's QSqlQuery.
#include "bench/LoopPeers.h"

#include "platform/LocaleFormats.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdlib>
#include <stdexcept>

namespace {

// A text's line breaks as the view keeps them: CR LF, whether the text held CR LF or LF.
void AppendWithCrLf(std::string &out, const char *text, unsigned long length)
{
    for (unsigned long i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
}

} // namespace

// ---- raw ----------------------------------------------------------------------------------------

TConversationRaw::TConversationRaw(std::string database, bool compress)
    : FDatabase(std::move(database)), FCompress(compress)
{
}

TConversationRaw::~TConversationRaw()
{
    if (FMysql)
        mysql_close(FMysql);
}

void TConversationRaw::Start()
{
    // Connecting and building the statement here, once, keeps both out of every timed Run, which
    // only sends the query and formats its rows.
    FMysql = RawConnect(FDatabase, FCompress);
    FSql = MessageListStatement(ConversationAccount);
}

void TConversationRaw::Run()
{
    // The statement goes in with its length, so nothing depends on a terminating NUL.
    if (mysql_real_query(FMysql, FSql.data(), FSql.size()) != 0)
        throw std::runtime_error(mysql_error(FMysql));
    // mysql_store_result takes the whole result to the client before the first row is read, so the
    // fetch loop below does no further round trips.
    MYSQL_RES *result = mysql_store_result(FMysql);
    if (!result)
        throw std::runtime_error(mysql_error(FMysql));
    // date, direction, author, text, service_text, in the statement's order.
    std::string text;
    // FRows counts the lines written by this Run alone.
    FRows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        // A NULL date leaves the date part out, and the line then starts with the single space
        // added below.
        if (const char *date = row[0]) {
            // "YYYY-MM-DD HH:MM:SS" becomes "DD.MM.YYYY HH:MM:SS"; midnight keeps the date alone.
            text.append(date + 8, 2).append(1, '.').append(date + 5, 2).append(1, '.').append(date, 4);
            if (std::string_view(date + 11, 8) != "00:00:00")
                text.append(1, ' ').append(date + 11, 8);
        }
        text += ' ';
        // Direction 1 is written as "author: text", and any other or NULL direction as
        // "service_text text". For a NULL column "" is passed with the length the library reports
        // for NULL, which is 0.
        if (row[1] && std::atoi(row[1]) == 1) {
            AppendWithCrLf(text, row[2] ? row[2] : "", lengths[2]);
            text += ": ";
        } else {
            AppendWithCrLf(text, row[4] ? row[4] : "", lengths[4]);
            text += ' ';
        }
        AppendWithCrLf(text, row[3] ? row[3] : "", lengths[3]);
        // Each message ends with CR LF, the same break used inside the texts.
        text += "\r\n";
        ++FRows;
    }
    mysql_free_result(result);
    // FText is replaced only once every row has been read, so a Run that throws leaves the
    // previous text in place.
    FText = std::move(text);
}

// ---- Qt -----------------------------------------------------------------------------------------

struct TConversationQt::TImpl {
    std::string Database;
    bool Compress;
    // The name under which Start registers the connection and under which the destructor removes
    // it again.
    QString ConnectionName = QStringLiteral("bench_conversation");
    std::unique_ptr<QSqlQuery> Query;
    QString Text;

    ~TImpl()
    {
        // The query is released before removeDatabase, since Qt warns when a connection is removed
        // while a query still uses it.
        Query.reset();
        QSqlDatabase::removeDatabase(ConnectionName);
    }
};

TConversationQt::TConversationQt(std::string database, bool compress) : F(std::make_unique<TImpl>())
{
    F->Database = std::move(database);
    F->Compress = compress;
}

TConversationQt::~TConversationQt() = default;

void TConversationQt::Start()
{
    const std::string failure = OpenQtDatabase(F->ConnectionName, F->Database, F->Compress);
    if (!failure.empty())
        throw std::runtime_error(failure);
    // Passing false looks up the connection that OpenQtDatabase opened, without opening it again.
    F->Query = std::make_unique<QSqlQuery>(QSqlDatabase::database(F->ConnectionName, false));
    // Forward-only lets the driver skip keeping rows for backward scrolling.
    F->Query->setForwardOnly(true);
    const std::string sql = MessageListStatement(ConversationAccount);
    // The account goes in as a bound value, as a Qt program passes it.
    QString statement = QString::fromStdString(sql);
    // The literal account becomes a placeholder: were ConversationAccount 7, "= 7" would become "=
    // :account_id".
    statement.replace(QStringLiteral("= ") + QString::number(ConversationAccount), QStringLiteral("= :account_id"));
    if (!F->Query->prepare(statement))
        throw std::runtime_error(F->Query->lastError().text().toStdString());
}

void TConversationQt::Run()
{
    QSqlQuery &query = *F->Query;
    // The value is bound again before every exec, as each reading in a program would do.
    query.bindValue(QStringLiteral(":account_id"), ConversationAccount);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    // The locale and both formats are fetched on each Run, so their cost is part of every timed
    // reading.
    const QLocale locale = QLocale::system();
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    const QString timeFormat = TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
    const QString crLf = QStringLiteral("\r\n");
    QString text;
    FRows = 0;
    while (query.next()) {
        const QDateTime date = query.value(0).toDateTime();
        QString line;
        // A NULL date converts to an invalid QDateTime, and the line then starts with the space,
        // as in the raw peer.
        if (date.isValid()) {
            line = locale.toString(date.date(), dateFormat);
            // A time of exactly midnight leaves the date alone, matching the raw peer.
            if (date.time() != QTime(0, 0))
                line += QLatin1Char(' ') + locale.toString(date.time(), timeFormat);
        }
        if (query.value(1).toInt() == 1)
            line += QLatin1Char(' ') + query.value(2).toString() + QStringLiteral(": ");
        else
            line += QLatin1Char(' ') + query.value(4).toString() + QLatin1Char(' ');
        line += query.value(3).toString();
        // CR LF is first collapsed to LF and every LF then expanded, so text that held either form
        // ends with CR LF and never with CR CR LF.
        line.replace(crLf, QStringLiteral("\n")).replace(QLatin1Char('\n'), crLf);
        text += line + crLf;
        ++FRows;
    }
    // finish() ends the active result, so the next Run's exec starts on a query with nothing
    // pending.
    query.finish();
    F->Text = std::move(text);
}

std::string TConversationQt::Text() const
{
    // The text is converted to UTF-8 on every call.
    return F->Text.toStdString();
}
