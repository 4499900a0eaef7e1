#include "TestPaths.h"

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Counts the distinct colours of an image, up to a small limit.
int distinctColours(const QImage& image, int limit)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
            if (colours.size() >= limit) {
                return limit;
            }
        }
    }
    return int(colours.size());
}

TEST(Gallery, EveryPictureIsWrittenAndShowsSomething)
{
    QTemporaryDir output;
    QProcess gallery;
    gallery.start(QStringLiteral(VELLORAN_GALLERY_EXECUTABLE), { output.path() });
    ASSERT_TRUE(gallery.waitForFinished(120000));
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().constData();
    QStringList written = QString::fromLocal8Bit(gallery.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const char* required : { "/light/main-window.png", "/dark@2x/main-window.png" }) {
        EXPECT_TRUE(written.contains(output.path() + QLatin1String(required))) << required;
    }
    for (const QString& path : std::as_const(written)) {
        SCOPED_TRACE(path.toStdString());
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(distinctColours(image, 8), 8);
        if (path.contains(QLatin1String("dark@2x/main-window"))) {
            EXPECT_EQ(image.size(), QSize(1920, 1200));
        }
    }
}

} // namespace
