/*
 * Checks ReadFlagColumn against a table of strings: only "01", "02" and "03" give the columns
 * admin01_read to admin03_read, and every other form, whether one or three digits, padded with
 * spaces, empty, letters, full-width digits or a longer text starting with "01", gives no column.
 */
#include "console/AdminNumber.h"

#include <gtest/gtest.h>

namespace {

struct TNumberCase {
    QString Number;
    std::optional<QString> Column;
};

// Lets gtest name each case by its number string in test output.
void PrintTo(const TNumberCase &c, std::ostream *os) { *os << '"' << c.Number.toStdString() << '"'; }

} // namespace

class AdminNumberTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(AdminNumberTest, OnlyTheThreeNumbersNameAColumn)
{
    EXPECT_EQ(ReadFlagColumn(GetParam().Number), GetParam().Column);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, AdminNumberTest,
    ::testing::Values(
        TNumberCase{QStringLiteral("01"), QStringLiteral("admin01_read")},
        TNumberCase{QStringLiteral("02"), QStringLiteral("admin02_read")},
        TNumberCase{QStringLiteral("03"), QStringLiteral("admin03_read")},
        TNumberCase{QStringLiteral("04"), std::nullopt},
        TNumberCase{QStringLiteral("00"), std::nullopt},
        TNumberCase{QStringLiteral("1"), std::nullopt},
        TNumberCase{QStringLiteral("001"), std::nullopt},
        TNumberCase{QStringLiteral(" 01"), std::nullopt},
        TNumberCase{QStringLiteral("01 "), std::nullopt},
        TNumberCase{QString(), std::nullopt},
        TNumberCase{QStringLiteral("ad"), std::nullopt},
        TNumberCase{QStringLiteral("01_read` = 1, `admin02"), std::nullopt},
        TNumberCase{QStringLiteral("０１"), std::nullopt}));
