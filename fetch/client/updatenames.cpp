/*
 * Checks names and version texts from the server before they reach the file system or the settings
 * store.
 */
#include "fetch/client/updatenames.h"

namespace updatenames {

bool IsSafeFileName(const std::string& name, const std::string& ownProgram) {
    if (name.empty() || name.size() > 127 || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    }
    if (name == kUpdateIni || name == kUpdateSig || name == kUpdateBak || name == kUpdateDat) return false;
    // Any name that begins with the private prefix is refused, not only an exact match.
    if (name.compare(0, std::string(kPrivatePrefix).size(), kPrivatePrefix) == 0) return false;
    // With an empty ownProgram, only the other checks apply.
    return ownProgram.empty() || name != ownProgram;
}

bool IsSafeVersion(const std::string& version) {
    if (version.empty() || version.size() > 19) return false;
    // Only ASCII letters, digits and the three marks pass; any byte above 127 fails.
    for (char c : version) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace updatenames
