// k4200-updsign: makes the key pair that signs updates and signs an update folder, so that a
// K4200fetch with the setting UpdateKey accepts nothing but that folder's files.
#include "fetch/client/cupdatelist.h"
#include "fetch/client/updatesignature.h"
#include "platform/writeall.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sodium.h>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Prints both command forms to stderr and returns 2. main passes this on as the exit status for
// any other command or argument count.
int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s keygen SECRET_KEY_FILE\n"
                 "         writes a new secret key (mode 0600) and prints the public key for UpdateKey\n"
                 "       %s sign SECRET_KEY_FILE FOLDER\n"
                 "         writes the SHA-256 of every file FOLDER/update.ini lists into its [sha256]\n"
                 "         section and signs it into FOLDER/update.ini.sig\n",
                 program, program);
    return 2;
}

// Reads the whole file as raw bytes, with no newline translation. Returns false only when the file
// cannot be opened.
bool ReadAll(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Writes to path + ".new", then renames that over path, so path holds either the old content or
// the complete new content. fchmod sets the mode again because open applies the umask and keeps
// the mode of a temp file that already exists. fsync runs before the rename.
bool WriteNew(const std::string& path, const std::string& content, mode_t mode) {
    const std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok && rename(temp.c_str(), path.c_str()) == 0;
}

// Gives a view of the string's bytes without copying them. The view is valid only while text lives
// unchanged.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

int KeyGen(const std::string& secretPath) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    // The secret key is stored as hex with a trailing newline, readable by the owner only; the
    // public key goes to stdout for UpdateKey.
    if (!WriteNew(secretPath, updatesignature::ToHex(secretKey) + "\n", 0600)) {
        std::perror(secretPath.c_str());
        return 1;
    }
    sodium_memzero(secretKey, sizeof(secretKey));
    std::printf("%s\n", updatesignature::ToHex(publicKey).c_str());
    return 0;
}

int Sign(const std::string& secretPath, const std::string& folder) {
    std::string secretHex;
    if (!ReadAll(secretPath, &secretHex)) {
        std::perror(secretPath.c_str());
        return 1;
    }
    while (!secretHex.empty() && (secretHex.back() == '\n' || secretHex.back() == '\r')) secretHex.pop_back();
    // The newline that KeyGen writes, and any CR left by an editor, are stripped first because
    // they are not hex.
    auto secret = updatesignature::FromHex(secretHex);
    if (!secret || secret->size() != crypto_sign_SECRETKEYBYTES) {
        std::fprintf(stderr, "%s holds no secret key\n", secretPath.c_str());
        return 1;
    }
    const std::string iniPath = folder + "/update.ini";
    auto list = CUpdateList::Load(iniPath);
    std::string ini;
    if (!list || !ReadAll(iniPath, &ini)) {
        std::fprintf(stderr, "%s cannot be read\n", iniPath.c_str());
        return 1;
    }
    // The list as it stands, without an earlier [sha256] section, then the new one.
    std::istringstream lines(ini);
    std::string kept;
    bool inHashes = false;
    // Example: "[files]\nA=x\n[sha256]\nA=old\n[other]\nB=y\n" keeps [files], A=x, [other] and
    // B=y. Lines before any header are kept. The CR is dropped only for matching headers, so CRLF
    // lines keep it.
    for (std::string line; std::getline(lines, line);) {
        std::string bare = line;
        if (!bare.empty() && bare.back() == '\r') bare.pop_back();
        if (!bare.empty() && bare.front() == '[') inHashes = bare == "[sha256]";
        if (!inHashes) kept += line + "\n";
    }
    kept += "[sha256]\n";
    for (const std::string& name : list->files) {
        std::string content;
        // A name containing a slash is refused, so every hashed file lies directly in the folder.
        // Any unreadable file ends the run before anything is written.
        if (name.find('/') != std::string::npos || !ReadAll(folder + "/" + name, &content)) {
            std::fprintf(stderr, "%s/%s cannot be read\n", folder.c_str(), name.c_str());
            return 1;
        }
        kept += name + "=" + updatesignature::Sha256Hex(Bytes(content)) + "\n";
    }
    // The signature covers kept byte for byte, which is exactly the text written to update.ini. It
    // is stored raw, crypto_sign_BYTES long, in update.ini.sig.
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(kept.data()), kept.size(),
                         secret->data());
    sodium_memzero(secret->data(), secret->size());
    if (!WriteNew(iniPath, kept, 0644) ||
        !WriteNew(folder + "/update.ini.sig",
                  std::string(reinterpret_cast<char*>(signature), sizeof(signature)), 0644)) {
        std::perror(folder.c_str());
        return 1;
    }
    std::printf("signed %s: %zu files\n", iniPath.c_str(), list->files.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3) return KeyGen(argv[2]);
    if (command == "sign" && argc == 4) return Sign(argv[2], argv[3]);
    return Usage(argv[0]);
}
