#pragma once
// The client library's functions, resolved from a library file loaded at run time. The
// header is used for its types only; nothing links the library.
#include <QString>
#include <mysql.h>

#define ZELTARO_CLIENT_FUNCTIONS(X)                                                              \
    X(mysql_init) X(mysql_options) X(mysql_real_connect) X(mysql_close) X(mysql_real_query)    \
    X(mysql_store_result) X(mysql_free_result) X(mysql_next_result) X(mysql_get_server_version)      \
    X(mysql_fetch_row) X(mysql_fetch_lengths) X(mysql_fetch_fields) X(mysql_num_fields)        \
    X(mysql_num_rows) X(mysql_row_tell) X(mysql_row_seek) X(mysql_field_count)                 \
    X(mysql_affected_rows) X(mysql_errno) X(mysql_error) X(mysql_sqlstate)                     \
    X(mysql_real_escape_string) X(mysql_character_set_name) X(mysql_thread_id)        \
    X(mysql_get_ssl_cipher) X(mysql_ping) X(mysql_get_socket)

class TClientLibrary {
public:
    // The library at `path`, loaded on first use and kept for the life of the process: the
    // client library registers thread and exit handlers that must not outlive its code, so it
    // is never unloaded. Raises EDatabaseError naming the path when it cannot be loaded or
    // lacks a function.
    static const TClientLibrary &Load(const QString &path);

    const QString &Path() const { return FPath; }

#define ZELTARO_DECLARE_CLIENT_FUNCTION(name) decltype(&::name) name = nullptr;
    ZELTARO_CLIENT_FUNCTIONS(ZELTARO_DECLARE_CLIENT_FUNCTION)
#undef ZELTARO_DECLARE_CLIENT_FUNCTION

private:
    explicit TClientLibrary(const QString &path) : FPath(path) {}
    QString FPath;
};
