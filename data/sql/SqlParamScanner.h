#pragma once
// Finds the :name parameters of a statement text the way the server reads the text: never
// inside '...', "..." or `...` quotes, nor inside -- , # or /* */ comments; but inside the
// /*! */ and /*M! */ comments that the server runs as code.
#include <QString>
#include <limits>
#include <vector>

struct TParamRef {
    qsizetype Begin = 0;   // index of the colon
    qsizetype Length = 0;  // colon and name
    QString Name;          // as written
};

// How the session reads the text.
struct TScanRules {
    // Off when the session's sql_mode has NO_BACKSLASH_ESCAPES: a backslash in a quoted text
    // is then a character of its own.
    bool BackslashEscapes = true;
    // The server's version as the versioned comments write it (10.11.6 is 101106): the body of
    // /*!NNNNN ... */ runs only on a server at least that new. The largest value runs them all.
    unsigned long ServerVersion = std::numeric_limits<unsigned long>::max();
};

std::vector<TParamRef> ScanParams(QStringView text, const TScanRules &rules = TScanRules());
