#include "tests/data/DMFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The version the build gives the project (CMake's project(VERSION ...)), read by the data
// module without an instance.
TEST(DMGetVersion, IsTheProjectVersionWithoutAnInstance)
{
    const int parts[] = {ZELTARO_VERSION_MAJOR + 0, ZELTARO_VERSION_MINOR + 0, ZELTARO_VERSION_PATCH + 0,
                         ZELTARO_VERSION_TWEAK + 0};
    QStringList texts;
    for (const int part : parts)
        texts << QString::number(part);
    const TAppVersion version = TDM::GetVersion();
    EXPECT_EQ(version.StringVersion, texts.join(u'.'));
    EXPECT_EQ(version.IntegerVersion, texts.join(QString()).toInt());
}

TEST(DMGetVersion, IntegerIsTheDigitsReadAsOneNumber)
{
    const struct {
        TFileVersion Version;
        QString Text;
        qint32 Integer;
    } cases[] = {
        {{1, 2, 0, 0}, u"1.2.0.0"_s, 1200},
        {{0, 0, 0, 0}, u"0.0.0.0"_s, 0},
        {{10, 0, 0, 1}, u"10.0.0.1"_s, 10001},
        {{0, 0, 0, 7}, u"0.0.0.7"_s, 7},
        // the largest value that fits, then the first that does not: no wrap-around
        {{21, 47, 48, 3647}, u"21.47.48.3647"_s, 2147483647},
        {{21, 47, 48, 3648}, u"21.47.48.3648"_s, 0},
        {{65535, 65535, 65535, 65535}, u"65535.65535.65535.65535"_s, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const TAppVersion version = AppVersionOf(c.Version);
        EXPECT_EQ(version.StringVersion, c.Text);
        EXPECT_EQ(version.IntegerVersion, c.Integer);
    }
}
