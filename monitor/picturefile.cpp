/*
 * Finds the booth state pictures in the picture folder under the program folder's parent, and maps
 * their .bmp names onto PNG files.
 */
#include "monitor/picturefile.h"

#include "common/programpath.h"

#include <filesystem>

std::string PictureFolder() {
    return (std::filesystem::path(ProgramFolder()).parent_path() / "picture").string();
}

std::string PictureFile(const std::string& folder, const std::string& name) {
    std::filesystem::path file = std::filesystem::path(folder) / name;
    // Only ".bmp" and ".BMP" are swapped, so "PORTLOCK_ONHOOK.bmp" becomes "PORTLOCK_ONHOOK.png",
    // while ".Bmp" stays as it is.
    if (file.extension() == ".bmp" || file.extension() == ".BMP") file.replace_extension(".png");
    return file.string();
}
