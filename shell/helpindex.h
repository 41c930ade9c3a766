#pragma once

#include <string>

// Where context help opens for a window: the help index file (an INI file) maps window class
// names, in the section named after the program, to topic numbers of the help bundle.
struct HelpTarget {
    enum class Kind {
        kDefault,  // the bundle's default topic
        kTopic,    // the topic number in topic
        kNothing,  // the index names something that is no topic number: nothing opens
    };
    Kind kind = Kind::kDefault;
    int topic = 0;
};

// Reads key in section of indexFile (names compared without letter case; a missing file,
// section or key gives an empty text). The value counts with its first 9 characters, trimmed.
HelpTarget LookUpHelp(const std::string& indexFile, const std::string& section, const std::string& key);
