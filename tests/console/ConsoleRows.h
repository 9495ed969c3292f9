#pragma once
// Users and messages planted for the console tests, and a look at the user grid as drawn.
#include "console/UnitFormMain.h"
#include "tests/support/TestServer.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

struct TUserRow {
    int AccountId = 0;
    std::optional<QString> Login;
    std::optional<int> Admin01Read = 1;
};

struct TMessageRow {
    int AccountId = 0;
    std::optional<QString> Date;         // "YYYY-MM-DD HH:MM:SS"
    std::optional<int> Direction;
    std::optional<QString> Author;
    std::optional<QString> ServiceText;
    std::optional<QString> Text;
    std::optional<int> MasssMessage = 0;
};

// Replaces every user with `users`, which the list then shows in this order (each wrote a
// minute before the one above it).
void SeedUsers(TAdminConnection &admin, const std::vector<TUserRow> &users);
// Adds the messages as they are given.
void SeedMessages(TAdminConnection &admin, const std::vector<TMessageRow> &messages);

inline const QColor Fuchsia(255, 0, 255);
// The user grid's rows as painted, with the user panel widened so that every column shows, and
// a point of a cell's background above its text.
QImage GridPicture(TFormMain &form);
QPoint CellBackground(TFormMain &form, int row, int column);
// A picture of `widget` to look at, written to build/pictures (or to the folder
// ZELTARO_PICTURES_DIR names) as `name`; true when written.
bool SavePicture(QWidget &widget, const QString &name);
