#pragma once
// Finds the :name parameters of a statement text the way the server reads the text: never
// inside '...', "..." or `...` quotes, nor inside -- , # or /* */ comments.
#include <QString>
#include <vector>

struct TParamRef {
    qsizetype Begin = 0;   // index of the colon
    qsizetype Length = 0;  // colon and name
    QString Name;          // as written
};

std::vector<TParamRef> ScanParams(QStringView text);
