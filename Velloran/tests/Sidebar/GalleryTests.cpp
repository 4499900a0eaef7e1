/*
 * Renders every sidebar gallery picture through SidebarGallery::render with default
 * ApplicationServices, then checks that each written file loads as an image and is not one flat
 * colour.
 */
#include "SidebarTestSupport.h"

#include "Velloran/tests/Gallery/SidebarGallery.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

class Gallery : public SidebarFixture { };

TEST_F(Gallery, DrawsEveryPictureAndNoneIsBlank)
{
    QTemporaryDir folder;
    // The output folder is taken from VELLORAN_SIDEBAR_GALLERY when that variable is set;
    // otherwise it is the temporary folder, which is deleted when the test ends.
    const QString out = qEnvironmentVariable("VELLORAN_SIDEBAR_GALLERY", folder.path());
    // Nothing of the other concerns installed: every picture still draws.
    const ApplicationServices services;
    const QStringList written = SidebarGallery::render(services, QDir(out));
    // The count must match exactly, so adding or removing a gallery picture needs this number
    // changed.
    EXPECT_EQ(written.size(), 18);
    for (const QString& path : written) {
        SCOPED_TRACE(path.toStdString());
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        // Only every third pixel in each direction is sampled, and the scan stops at the first
        // pixel that differs from the top-left one; variation that falls only between sampled
        // points still counts as blank.
        for (int y = 0; y < image.height() && !varied; y += 3) {
            for (int x = 0; x < image.width() && !varied; x += 3) {
                varied = image.pixel(x, y) != first;
            }
        }
        EXPECT_TRUE(varied);
    }
}

} // namespace
