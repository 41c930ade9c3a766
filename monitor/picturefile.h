#pragma once

#include <string>

// The booth state pictures: "<root>/picture/", root being the parent of the program folder. Read
// by absolute path, so that no one has to change the working folder.
std::string PictureFolder();

// The file of a picture named as the port monitor names them ("PORTLOCK_ONHOOK.bmp"): the
// pictures are PNG files of the same base name.
std::string PictureFile(const std::string& folder, const std::string& name);
