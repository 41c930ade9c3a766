// k4200-pictures FOLDER: writes the booth state pictures (PNG, 32×32) into FOLDER.
#include "tools/k4200-pictures/statepictures.h"

#include <QDir>

#include <cstdio>

// Writes each picture that StatePictures lists into the folder named by the single argument,
// creating the folder first. Returns 2 on wrong usage and 1 when the folder cannot be made or a
// PNG fails to save, stopping at that first failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: k4200-pictures FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "k4200-pictures: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const StatePicture& picture : StatePictures()) {
        const QString file = QDir(folder).filePath(picture.fileName);
        if (!DrawStatePicture(picture.locked, picture.hook).save(file, "PNG")) {
            std::fprintf(stderr, "k4200-pictures: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
