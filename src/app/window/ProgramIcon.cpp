/*
 * Decodes the icon's images, on a side thread if started early, and makes pixmaps of them only in
 * ProgramIcon, since QPixmap belongs to the user-interface thread. Both sides share one static
 * future.
 */
#include "app/window/ProgramIcon.h"

#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPixmap>
#include <future>

// Resources live in a static library; the linker keeps them only when named.
static void InitResources() { Q_INIT_RESOURCE(morvane); }

namespace morvane {
namespace {

QList<QImage> ReadImages() {
    QList<QImage> images;
    for (const char* name :
         {":/icons/morvane.png", ":/icons/morvane-16.png", ":/icons/morvane-48.png", ":/icons/morvane-64.png"}) {
        QImageReader reader(QString::fromLatin1(name), "png");
        // An image that cannot be read is left out, so the icon may have fewer sizes.
        if (QImage image = reader.read(); !image.isNull()) images.append(image);
    }
    return images;
}

std::future<QList<QImage>>& Reading() {
    static std::future<QList<QImage>> reading;
    return reading;
}

}  // namespace

void StartReadingProgramIcon() {
    InitResources();
    if (!Reading().valid()) Reading() = std::async(std::launch::async, ReadImages);
}

QIcon ProgramIcon() {
    InitResources();
    // get() empties the future, so a second call reads the images again here.
    const QList<QImage> images = Reading().valid() ? Reading().get() : ReadImages();
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

}  // namespace morvane
