#pragma once

#include <string>

// A private option file for the database tools, so that credentials never appear on a command line:
// "[client]" with host, port, socket, user and password, mode 0600, removed at destruction. Pass
// Argument() as the tool's first argument.
class CMySqlOptionFile {
public:
    struct Values {
        std::string host;
        int port = 0;
        std::string socket;
        std::string user;
        std::string password;  // plain
    };

    CMySqlOptionFile() = default;
    ~CMySqlOptionFile();
    CMySqlOptionFile(const CMySqlOptionFile&) = delete;
    CMySqlOptionFile& operator=(const CMySqlOptionFile&) = delete;

    // Writes the file in $TMPDIR (or /tmp). false when it cannot be written.
    bool Create(const Values& values);
    // The connection values of the settings store (password unscrambled); user "root" when none
    // is stored. false when the stored password does not unscramble.
    static bool FromSettings(Values* values);

    const std::string& Path() const { return path_; }
    // "--defaults-extra-file=<path>"
    std::string Argument() const;

private:
    std::string path_;
};
