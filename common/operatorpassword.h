#pragma once

#include <string>

// Operator passwords are stored as Argon2id hashes. A stored value that is not a hash is an
// older scrambled password: it is accepted once and the caller then stores a hash instead.

enum class PasswordCheck {
    Mismatch,      // wrong password (or an unreadable stored value)
    Match,         // matches a stored hash
    MatchLegacy,   // matches a scrambled value; store HashOperatorPassword(plain) now
};

// The Argon2id hash string of a password, or an empty string when hashing failed.
std::string HashOperatorPassword(const std::string& plain);
bool IsOperatorPasswordHash(const std::string& stored);
PasswordCheck VerifyOperatorPassword(const std::string& stored, const std::string& plain);
