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
    // The whole program's run, a dozen seconds on a quiet machine and many times that on a busy one: only a
    // hang reaches this, just short of ctest's limit for the test, so its output is still shown.
    constexpr int wholeRunMs = int(std::chrono::milliseconds(std::chrono::minutes(14)).count());
    ASSERT_TRUE(gallery.waitForFinished(wholeRunMs)) << gallery.readAllStandardError().constData();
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
