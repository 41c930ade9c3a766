#pragma once

#include <string>

// Operator passwords are stored as Argon2id hashes. A stored value that is not a hash is an
// older scrambled password: it is accepted once and the caller then stores a hash instead.
// A password is used exactly as typed; earlier versions stored the text trimmed of blanks, so
// such a stored value still matches the typed text with those blanks around it.

enum class PasswordCheck {
    Mismatch,      // wrong password (or an unreadable stored value)
    Match,         // matches a stored hash
    MatchLegacy,   // matches a scrambled value; store HashOfLegacyPassword(stored) now
};

// The Argon2id hash string of a password, or an empty string when hashing failed.
std::string HashOperatorPassword(const std::string& plain);
bool IsOperatorPasswordHash(const std::string& stored);
PasswordCheck VerifyOperatorPassword(const std::string& stored, const std::string& plain);
// The hash that replaces a scrambled stored value: of the password it holds, which is not always
// the text typed (see above). Empty when it does not unscramble or hashing failed.
std::string HashOfLegacyPassword(const std::string& stored);
