#include "common/operatorpassword.h"

#include "common/scrambler.h"

#include <sodium.h>

namespace {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string HashOperatorPassword(const std::string& plain) {
    if (!SodiumReady()) return {};
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {};
    }
    return hash;
}

bool IsOperatorPasswordHash(const std::string& stored) {
    return stored.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) == 0;
}

namespace {

PasswordCheck VerifyExactly(const std::string& stored, const std::string& plain) {
    if (IsOperatorPasswordHash(stored)) {
        if (!SodiumReady()) return PasswordCheck::Mismatch;
        return crypto_pwhash_str_verify(stored.c_str(), plain.data(), plain.size()) == 0 ? PasswordCheck::Match
                                                                                          : PasswordCheck::Mismatch;
    }
    bool ok = false;
    std::string legacy = UnscramblePassword(stored, &ok);
    if (!ok) return PasswordCheck::Mismatch;
    // Equal lengths first, then every byte, so the comparison time does not tell where a
    // wrong guess went wrong.
    if (legacy.size() != plain.size()) return PasswordCheck::Mismatch;
    if (!legacy.empty() && sodium_memcmp(legacy.data(), plain.data(), plain.size()) != 0) {
        return PasswordCheck::Mismatch;
    }
    return PasswordCheck::MatchLegacy;
}

// The blanks earlier versions cut from both ends before storing a password.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

PasswordCheck VerifyOperatorPassword(const std::string& stored, const std::string& plain) {
    const PasswordCheck exact = VerifyExactly(stored, plain);
    if (exact != PasswordCheck::Mismatch) return exact;
    // A stored value cannot tell whether it was written trimmed, so the trimmed text is tried
    // whenever it differs. A hash is kept as it is: rewriting it to the typed text would make a
    // stray blank typed once the password from then on.
    const std::string trimmed = Trimmed(plain);
    return trimmed == plain ? PasswordCheck::Mismatch : VerifyExactly(stored, trimmed);
}

std::string HashOfLegacyPassword(const std::string& stored) {
    bool ok = false;
    const std::string legacy = UnscramblePassword(stored, &ok);
    return ok ? HashOperatorPassword(legacy) : std::string();
}
