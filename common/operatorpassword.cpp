#include "operatorpassword.h"

#include "scrambler.h"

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

PasswordCheck VerifyOperatorPassword(const std::string& stored, const std::string& plain) {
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
