/*
 * Checks that the keys gallery renders its whole set of pictures into a folder, and that each file
 * loads as an image with real drawn content rather than one flat colour.
 */
#include "KeysManagerTestSupport.h"

#include "Velloran/tests/Gallery/KeysGallery.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every picture is made and shows more than a blank window. KEYS_GALLERY_DIR keeps them for review.
TEST(KeysGallery, DrawsEveryPicture)
{
    KeysManagerTestSupport::Home h;
    QTemporaryDir scratch;
    // Setting KEYS_GALLERY_DIR keeps the pictures; otherwise they go to a temporary folder that is
    // removed when the test ends.
    const QString target
        = qEnvironmentVariableIsSet("KEYS_GALLERY_DIR") ? qEnvironmentVariable("KEYS_GALLERY_DIR") : scratch.path();
    const QStringList written = KeysGallery::render(QDir(target));
    EXPECT_EQ(written.size(), 19);
    for (const QString& path : written) {
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        const QRgb first = image.pixel(0, 0);
        int different = 0;
        // Samples every fourth pixel in both directions and counts those unlike the top-left one,
        // so a 400 by 300 picture gives 7,500 samples.
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                different += image.pixel(x, y) != first;
            }
        }
        EXPECT_GT(different, 50) << path.toStdString();
    }
}

} // namespace
