// Opening the link: parameters, options, the connect itself, the character set both sides
// agree on, and the repair of a lost link.
#include "data/sql/SqlConnectionImpl.h"
#include "data/sql/SqlResult.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <mysqld_error.h>
#include <errmsg.h>
#include <exception>
#include <initializer_list>
#include <utility>
#include <thread>

namespace {

bool IsOff(const QString &value)
{
    return value.compare(u"False", Qt::CaseInsensitive) == 0 || value == u"0"
        || value.compare(u"No", Qt::CaseInsensitive) == 0;
}

bool IsOn(const QString &value)
{
    return value.compare(u"True", Qt::CaseInsensitive) == 0 || value == u"1"
        || value.compare(u"Yes", Qt::CaseInsensitive) == 0;
}

// Server may list several servers, "name:port,name,...", which the client library tries in
// turn, taking Port for a name without its own. It reads a name's port only inside such a list,
// so one server with its own port is handed over as name and port. An IPv6 address, with its
// several colons, is left whole.
void SplitLoneServerPort(QByteArray &host, unsigned &port)
{
    const qsizetype colon = host.indexOf(':');
    if (host.contains(',') || colon <= 0 || host.count(':') != 1)
        return;
    bool ok = false;
    const unsigned own = host.mid(colon + 1).toUInt(&ok);
    if (!ok)
        return;
    port = own;
    host.truncate(colon);
}

// A TCP port is 1 to 65535. The library keeps a port in 16 bits, so a larger number would
// quietly reach another port (98735 becomes 33199) and 0 its default one.
constexpr unsigned HighestPort = 65535;

bool IsPortNumber(unsigned port)
{
    return port >= 1 && port <= HighestPort;
}

// The ports the servers of a Server line name for themselves ("name:port"), each checked as
// Port is; a name with several colons is an IPv6 address and names none.
void CheckServerPorts(const QString &servers)
{
    for (const QString &entry : servers.split(u',')) {
        const QString server = entry.trimmed();
        const qsizetype colon = server.indexOf(u':');
        if (colon <= 0 || server.count(u':') != 1)
            continue;
        bool ok = false;
        const unsigned port = server.mid(colon + 1).toUInt(&ok);
        if (ok && !IsPortNumber(port))
            throw EDatabaseError(QStringLiteral("The connection parameter Server names the port %1 of \"%2\", "
                                                "which is not a port number (1 to 65535)")
                                     .arg(server.mid(colon + 1), server));
    }
}

// Whether the library's text holds one of `words` (OpenSSL's and the library's wordings, which
// have changed between versions: "self signed" became "self-signed").
bool Says(const QString &libraryText, std::initializer_list<QStringView> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](QStringView word) { return libraryText.contains(word, Qt::CaseInsensitive); });
}

// The refusal of a TLS connection: TLS, and why in words an administrator can act on, the
// library's own text after it. The reason is read from that text: the certificate's dates
// and its chain come in OpenSSL's words, a certificate for another host as the library's
// failed validation, a server without TLS in the library's words (or, when the library let
// it through in the clear, from the missing cipher).
QString TlsRefusal(const QString &host, const QString &libraryText, const QString &caFile)
{
    const QString where = host.isEmpty() ? QStringLiteral("the local server") : QStringLiteral("\"%1\"").arg(host);
    QString reason;
    if (Says(libraryText, {u"has expired"}))
        reason = QStringLiteral("the server's certificate has expired, or the date on this computer is wrong");
    else if (Says(libraryText, {u"not yet valid"}))
        reason = QStringLiteral("the server's certificate is not valid yet, or the date on this computer is wrong");
    else if (Says(libraryText, {u"Validation of SSL server certificate failed", u"hostname mismatch", u"IP address mismatch"}))
        reason = QStringLiteral("the server's certificate is not issued for the host name %1").arg(where);
    else if (Says(libraryText, {u"self-signed certificate", u"self signed certificate", u"issuer certificate",
                                u"unable to verify the first certificate", u"certificate not trusted"}))
        reason = caFile.isEmpty() ? QStringLiteral("the server's certificate is not signed by a CA this system trusts "
                                                   "(name the CA's certificate file with SSLCA=)")
                                  : QStringLiteral("the server's certificate is not signed by the CA in \"%1\"").arg(caFile);
    else if (libraryText.isEmpty() || Says(libraryText, {u"does not support"}))
        reason = QStringLiteral("the server does not offer encrypted connections");
    else
        reason = QStringLiteral("the encrypted connection could not be set up");
    if (libraryText.isEmpty())
        return QStringLiteral("TLS connection to %1 refused: %2").arg(where, reason);
    return QStringLiteral("TLS connection to %1 refused: %2 (%3)").arg(where, reason, libraryText);
}

// One name for the names of one set: the server calls utf8 utf8mb3.
QString CanonicalSetName(const QString &name)
{
    const QString lower = name.toLower();
    return lower == u"utf8" ? QStringLiteral("utf8mb3") : lower;
}

} // namespace

unsigned TSqlConnection::TImpl::NumberParam(const QString &name, unsigned absent) const
{
    if (!Owner.HasParam(name))
        return absent;
    bool ok = false;
    const unsigned value = Owner.Param(name).trimmed().toUInt(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("The connection parameter %1 is not a number: \"%2\"").arg(name, Owner.Param(name)));
    return value;
}

TSqlConnection::TTimeouts TSqlConnection::Timeouts() const
{
    // A parameter of 0 keeps the library's own wait, as it always has.
    TTimeouts timeouts;
    timeouts.Login = FImpl->NumberParam(QStringLiteral("LoginTimeout"), DefaultTimeouts.Login);
    timeouts.Read = FImpl->NumberParam(QStringLiteral("ReadTimeout"), DefaultTimeouts.Read);
    timeouts.Write = FImpl->NumberParam(QStringLiteral("WriteTimeout"), DefaultTimeouts.Write);
    return timeouts;
}

void TSqlConnection::TImpl::CloseLink()
{
    {
        const std::lock_guard lock(LinkGuard);
        Socket = -1;
        if (Mysql)
            Library->mysql_close(Mysql);
        Mysql = nullptr;
    }
    Converter.reset();
}

void TSqlConnection::TImpl::ConnectOnce()
{
    if (Owner.BeforeConnect)
        Owner.BeforeConnect();
    if (Owner.Param(QStringLiteral("DriverID")).compare(u"MySQL", Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("The connection has no driver: its parameters lack \"DriverID=MySQL\""));
    Library = &TClientLibrary::Load(Owner.VendorLib);

    unsigned port = NumberParam(QStringLiteral("Port"), 3306);
    if (!IsPortNumber(port))
        throw EDatabaseError(QStringLiteral("The connection parameter Port is not a port number (1 to 65535): \"%1\"")
                                 .arg(Owner.Param(QStringLiteral("Port"))));
    CheckServerPorts(Owner.Param(QStringLiteral("Server")));
    const TTimeouts timeouts = Owner.Timeouts();

    // Names and credentials travel in the requested set when we know it.
    const QString requestedSet = Owner.Param(QStringLiteral("CharacterSet"));
    std::unique_ptr<TCharsetConverter> credentialsSet;
    if (!TCharsetConverter::SystemName(requestedSet).isEmpty())
        credentialsSet = std::make_unique<TCharsetConverter>(requestedSet);
    const auto encode = [&](const QString &name) {
        const QString value = Owner.Param(name);
        return credentialsSet ? credentialsSet->FromUnicode(value) : value.toUtf8();
    };
    QByteArray host = encode(QStringLiteral("Server"));
    const QByteArray user = encode(QStringLiteral("User_Name")), password = encode(QStringLiteral("Password")),
                     database = encode(QStringLiteral("Database")), charset = requestedSet.toLatin1();
    SplitLoneServerPort(host, port);

    MYSQL *mysql = Library->mysql_init(nullptr);
    if (!mysql)
        throw EDatabaseError(QStringLiteral("The client library could not make a connection handle (out of memory)"));
    const std::pair<mysql_option, unsigned> timeoutOptions[] = {{MYSQL_OPT_CONNECT_TIMEOUT, timeouts.Login},
                                                                {MYSQL_OPT_READ_TIMEOUT, timeouts.Read},
                                                                {MYSQL_OPT_WRITE_TIMEOUT, timeouts.Write}};
    for (const auto &[option, seconds] : timeoutOptions)
        if (seconds > 0)
            Library->mysql_options(mysql, option, &seconds);
    if (!charset.isEmpty())
        Library->mysql_options(mysql, MYSQL_SET_CHARSET_NAME, charset.constData());
    if (!IsOff(Owner.Param(QStringLiteral("Compress"))))
        Library->mysql_options(mysql, MYSQL_OPT_COMPRESS, nullptr);
    const bool useSsl = IsOn(Owner.Param(QStringLiteral("UseSSL")));
    // Encryption that does not know whom it talks to protects from nobody: the server's
    // certificate must be signed by a CA the system trusts (or the one SSLCA names) and be
    // issued for the host name in Server. SSLVerify=False leaves out the host name (a server
    // reached by an address its certificate does not name); the CA that SSLCA names is still
    // the only one accepted, since whoever names a CA trusts no other, and a certificate
    // from any CA would let anyone between the two read and change everything. Only without
    // SSLCA does SSLVerify=False check nothing. The library checks the chain whenever it is
    // given a CA file, and the host name only when asked to.
    const bool verifyServer = useSsl && !IsOff(Owner.Param(QStringLiteral("SSLVerify")));
    const QString caFile = Owner.Param(QStringLiteral("SSLCA")).trimmed();
    const QByteArray caPath = QFile::encodeName(caFile);
    if (useSsl) {
        if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable()) {
            Library->mysql_close(mysql);
            throw EDatabaseError(QStringLiteral("TLS: the CA file named by SSLCA cannot be read: \"%1\"").arg(caFile));
        }
        const my_bool enforce = 1, verify = verifyServer ? 1 : 0;
        Library->mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
        Library->mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        if (!caFile.isEmpty())
            Library->mysql_options(mysql, MYSQL_OPT_SSL_CA, caPath.constData());
    }

    bool connected;
    {
        TBusy busy(*this);
        connected = Library->mysql_real_connect(mysql, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                                                password.constData(), database.isEmpty() ? nullptr : database.constData(),
                                                port, nullptr, CLIENT_MULTI_RESULTS) != nullptr;
    }
    if (!connected) {
        // What the server said of itself in its greeting, before it refused us.
        const bool serverOffersTls = (mysql->server_capabilities & CLIENT_SSL) != 0;
        try {
            RaiseError(mysql, TPhase::Connecting, credentialsSet.get());
        } catch (const EConnectionFailure &error) {
            Library->mysql_close(mysql);
            // This client library reports a refused or unanswered TCP connection as 2002, the
            // number of a missing local socket, though with the text of 2003: give it the
            // number its text has.
            const bool overTcp = !host.isEmpty() && host != "localhost";
            if (error.ErrorCode() == CR_CONNECTION_ERROR && overTcp)
                throw EConnectionFailure(error.Message(), CR_CONN_HOST_ERROR, error.SqlState());
            if (error.ErrorCode() == CR_SSL_CONNECTION_ERROR && useSsl)
                throw EConnectionFailure(TlsRefusal(QString::fromUtf8(host), error.Message(), caFile),
                                         error.ErrorCode(), error.SqlState());
            // An account that requires TLS is refused like a wrong password; say what else the
            // refusal may mean when the server offers TLS and the console did not use it.
            if (error.ErrorCode() == ER_ACCESS_DENIED_ERROR && !useSsl && serverOffersTls)
                throw EConnectionFailure(error.Message() + QStringLiteral(
                                             ". The connection does not use TLS: if the account requires it (REQUIRE SSL), "
                                             "set UseSSL=True in the connection parameters"),
                                         error.ErrorCode(), error.SqlState());
            throw;
        }
    }
    // The library's enforcement option lets a server without encryption through in the
    // clear; an encrypted connection was asked for, so refuse a plain one.
    if (useSsl && !Library->mysql_get_ssl_cipher(mysql)) {
        Library->mysql_close(mysql);
        throw EConnectionFailure(TlsRefusal(QString::fromUtf8(host), QString(), caFile), CR_SSL_CONNECTION_ERROR,
                                 QStringLiteral("HY000"));
    }
    {
        const std::lock_guard lock(LinkGuard);
        // Cancelled while the connect was under way (a connect cannot be cut short): the link
        // goes no further, since nothing could stop a statement on it any more.
        if (Cancelled) {
            Library->mysql_close(mysql);
            throw EDatabaseError(QStringLiteral("The connection was cancelled: the program is ending"));
        }
        Mysql = mysql;
        Socket = int(Library->mysql_get_socket(mysql));
    }
    try {
        Converter = std::make_shared<const TCharsetConverter>(AgreedCharacterSet(mysql));
        if (Owner.AfterConnect)
            Owner.AfterConnect(Owner);
    } catch (...) {
        CloseLink();
        throw;
    }
}

QString TSqlConnection::TImpl::AgreedCharacterSet(MYSQL *mysql)
{
    // A set the server does not know is refused silently: the server goes on reading its own
    // default while the library still escapes for the set it asked for, so a quote escaped
    // for the one set can close a text in the other. Ask the server what it reads.
    const TOutcome outcome = Run(QByteArrayLiteral("SELECT @@character_set_client"));
    unsigned long length = 0;
    const char *value = outcome.Result && outcome.Result->RowCount() == 1 ? outcome.Result->Value(0, 0, &length) : nullptr;
    const QString serverSet = value ? QString::fromLatin1(value, qsizetype(length)) : QString();
    const QString librarySet = QString::fromLatin1(Library->mysql_character_set_name(mysql));
    if (CanonicalSetName(serverSet) != CanonicalSetName(librarySet))
        throw EDatabaseError(QStringLiteral("The server does not use the character set \"%1\" asked for: it reads \"%2\"")
                                 .arg(librarySet, serverSet));
    return serverSet;
}



void TSqlConnection::TImpl::Repair(const EMySQLNativeException &first)
{
    CloseLink();
    std::exception_ptr last = std::make_exception_ptr(first);
    const TSqlConnection::TReconnectPolicy &policy = Owner.Reconnect;
    for (int attempt = 1; attempt <= policy.Attempts; ++attempt) {
        if (attempt > 1 && policy.DelayMs > 0) {
            // A plain wait, no event loop: a timer would use the connection meanwhile. Only
            // the end of the program cuts it short.
            TBusy busy(*this);
            std::unique_lock lock(LinkGuard);
            Woken.wait_for(lock, std::chrono::milliseconds(policy.DelayMs), [this] { return Cancelled.load(); });
        }
        if (Cancelled)
            break;
        try {
            ConnectOnce();
            return;
        } catch (const EMySQLNativeException &error) {
            FireError(error);
            last = std::current_exception();
        }
    }
    if (Owner.OnLost)
        Owner.OnLost();
    Owner.Close();
    std::rethrow_exception(last);
}

void TSqlConnection::TImpl::Open()
{
    if (Cancelled)
        throw EDatabaseError(QStringLiteral("The connection was cancelled: the program is ending"));
    try {
        ConnectOnce();
    } catch (const EMySQLNativeException &error) {
        FireError(error);
        if (!error.IsConnectionLost())
            throw;
        Repair(error);
    }
}
