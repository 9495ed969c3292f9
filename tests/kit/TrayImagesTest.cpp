#include "kit/TrayImages.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

struct TColourCounts {
    int Opaque = 0;
    int Green = 0;          // clearly green: the arrow
    int Brown = 0;          // red over green over blue: the cardboard
    int Coloured = 0;       // any visible saturation
    double Lightness = 0;   // mean over opaque pixels
};

TColourCounts Count(const QImage &image)
{
    TColourCounts counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200)
                continue;
            ++counts.Opaque;
            counts.Lightness += c.lightness();
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
                ++counts.Green;
            if (c.red() > c.green() + 20 && c.green() > c.blue() + 10)
                ++counts.Brown;
            if (c.hsvSaturation() > 30)
                ++counts.Coloured;
        }
    if (counts.Opaque > 0)
        counts.Lightness /= counts.Opaque;
    return counts;
}

} // namespace

TEST(TrayImagesTest, ThreeFramesOf32PixelsWithTransparentCorners)
{
    const QList<QPixmap> frames = TrayImagePixmaps();
    ASSERT_EQ(frames.size(), 3);
    for (const QPixmap &frame : frames) {
        ASSERT_EQ(frame.size(), QSize(32, 32));
        EXPECT_TRUE(frame.hasAlphaChannel());
        const QImage image = frame.toImage();
        for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
        // A picture, not a speck: a good part of the square is drawn.
        EXPECT_GT(Count(image).Opaque, 32 * 32 / 3);
    }
    EXPECT_EQ(TrayImages().size(), 3);
}

TEST(TrayImagesTest, PictureIsABrownBoxWithAGreenArrowAndTheCopiesAreGreyAndDark)
{
    const QList<QPixmap> frames = TrayImagePixmaps();
    ASSERT_EQ(frames.size(), 3);
    const QImage picture = frames[0].toImage();
    const QImage greyed = frames[1].toImage();
    const QImage darker = frames[2].toImage();
    const TColourCounts p = Count(picture), g = Count(greyed), d = Count(darker);

    EXPECT_GT(p.Green, 40);
    EXPECT_GT(p.Brown, 150);
    // The copies keep the shape: the same pixels are drawn.
    EXPECT_EQ(g.Opaque, p.Opaque);
    EXPECT_EQ(d.Opaque, p.Opaque);
    EXPECT_EQ(g.Coloured, 0);
    EXPECT_GT(g.Lightness, p.Lightness + 20);
    EXPECT_GT(d.Green, 0);
    EXPECT_LT(d.Lightness, p.Lightness - 20);
    EXPECT_NE(picture, greyed);
    EXPECT_NE(picture, darker);
    EXPECT_NE(greyed, darker);
}

// The program's icon is the tray's first frame drawn again at other sizes, not a second drawing.
TEST(TrayImagesTest, ApplicationIconIsTheFirstFrameAtEveryThemeSize)
{
    const QImage frame = TrayImagePixmaps().at(0).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(ApplicationIconImage(32).convertToFormat(QImage::Format_ARGB32), frame);

    const TColourCounts atTraySize = Count(frame);
    for (const int size : ApplicationIconSizes) {
        SCOPED_TRACE(size);
        const QImage image = ApplicationIconImage(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(size - 1, size - 1).alpha(), 0);
        // The same share of the square is box, arrow and cardboard at every size.
        const TColourCounts counts = Count(image);
        const double area = double(size) * size;
        EXPECT_NEAR(counts.Opaque / area, atTraySize.Opaque / 1024.0, 0.08);
        EXPECT_NEAR(counts.Green / area, atTraySize.Green / 1024.0, 0.04);
        EXPECT_NEAR(counts.Brown / area, atTraySize.Brown / 1024.0, 0.08);
    }

    const QIcon icon = ApplicationIcon();
    EXPECT_EQ(icon.availableSizes().size(), qsizetype(ApplicationIconSizes.size()));
    EXPECT_EQ(icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32), frame);
}
