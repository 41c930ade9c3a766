#pragma once

#include <cstddef>
#include <string>

// Reversible scrambling of stored passwords: a random lead letter "A".."Z", then the
// password's bytes and one zero byte as a stream of 6-bit groups, each written as a symbol of a
// 64-symbol alphabet rotated by the lead letter. n bytes give 1 + floor(8 (n + 1) / 6)
// characters. It hides a password from a casual look; it is not encryption.

namespace scrambler {
constexpr std::size_t kMaxSymbols = 129;          // symbols read after the lead letter
constexpr std::size_t kMaxPlain = kMaxSymbols * 6 / 8;  // bytes one text can carry
}  // namespace scrambler

// Writes the scrambled text of plain into out (capacity bytes, zero-terminated). Returns 0, or
// -1 when out is too small (nothing usable is written then).
int ScramblePassword(const char* plain, char* out, std::size_t capacity);
// Writes the plain text of scrambled into out (capacity bytes, zero-terminated). Returns 0, or
// -1 when the text holds a character outside the alphabet, carries more than 129 symbols, or
// does not fit out; what was decoded before the fault is still written.
int UnscramblePassword(const char* scrambled, char* out, std::size_t capacity);

// The same with a chosen lead letter ('A'..'Z'), so two scramblings can be compared.
int ScramblePasswordWithLead(const char* plain, char lead, char* out, std::size_t capacity);

std::string ScramblePassword(const std::string& plain);
// Empty optional-like result: ok is set false on a reported failure.
std::string UnscramblePassword(const std::string& scrambled, bool* ok = nullptr);

// The 64-symbol table (for tests and tools that must agree with it).
const char* ScramblerAlphabet();
