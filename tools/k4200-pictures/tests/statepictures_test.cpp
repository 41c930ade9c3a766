#include "tools/k4200-pictures/statepictures.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Share of the pixels in which two pictures differ clearly.
double Difference(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int distance =
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            if (distance > 90) ++differing;
        }
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

TEST(StatePictures, OnePerPortStateAndEachTellsItselfApart) {
    const std::vector<StatePicture> pictures = StatePictures();
    std::set<QString> names;
    for (const StatePicture& picture : pictures) names.insert(picture.fileName);
    EXPECT_EQ(names,
              (std::set<QString>{"PORTUNLOCK_OFFHOOK.png", "PORTUNLOCK_ONHOOK.png", "PORTUNLOCK_FAULT.png",
                                 "PORTUNLOCK_UNINSTALL.png", "PORTLOCK_OFFHOOK.png", "PORTLOCK_ONHOOK.png",
                                 "PORTLOCK_FAULT.png", "PORTLOCK_UNINSTALL.png"}));
    std::vector<QImage> images;
    for (const StatePicture& picture : pictures) {
        images.push_back(DrawStatePicture(picture.locked, picture.hook));
        EXPECT_EQ(images.back().size(), QSize(32, 32)) << picture.fileName.toStdString();
    }
    // A cashier must tell every two states apart at a glance: at least a tenth of the picture
    // differs between any two of them.
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            EXPECT_GT(Difference(images[i], images[j]), 0.10)
                << pictures[i].fileName.toStdString() << " and " << pictures[j].fileName.toStdString();
        }
    }
}

}  // namespace
