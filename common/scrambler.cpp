/*
 * Scrambles passwords into text and back. Each call rebuilds the 64-symbol alphabet from the
 * masked table, rotated by the text's lead letter, with an index that maps each symbol back to its
 * 6-bit value. Scrambling cuts the bytes into 6-bit groups, most significant bit first;
 * unscrambling joins the groups back into bytes until the zero byte.
 */
#include "common/scrambler.h"

#include <cstring>
#include <ctime>
#include <random>

namespace {

// The alphabet is kept masked so it does not stand in the binary as one readable run.
constexpr unsigned char kMaskedTable[64] = {
    0x17, 0x53, 0x5F, 0x5B, 0x10, 0x3C, 0xF2, 0xC0, 0xC2, 0xE8, 0xE3, 0xCF, 0xC3, 0xE1, 0xE9, 0xB3,
    0x88, 0xA4, 0xB6, 0xEA, 0x89, 0x88, 0xB8, 0xD6, 0x4B, 0x4F, 0x21, 0x4F, 0x5B, 0x13, 0x4D, 0x49,
    0x70, 0x38, 0x00, 0x2C, 0x07, 0x2A, 0x08, 0x02, 0x06, 0x01, 0xD9, 0xE5, 0xB7, 0xDB, 0xDB, 0xD0,
    0xF8, 0xD6, 0x8B, 0xD4, 0x95, 0x9A, 0x82, 0xEB, 0x86, 0x9B, 0xBF, 0x9D, 0xC6, 0x41, 0x53, 0x49};

struct Alphabet {
    char symbol[64];
    int index[256];  // -1 for characters outside the alphabet
};

// The table rotated for a lead letter: rotated[j] = table[(code(L) mod 64 + j) mod 64].
Alphabet RotatedAlphabet(unsigned char lead) {
    Alphabet a;
    char table[64];
    // Each entry is unmasked with a key that changes with its position.
    for (int i = 0; i < 64; ++i) table[i] = static_cast<char>(kMaskedTable[i] ^ ((0x5A + 7 * i) & 0xFF));
    for (int& i : a.index) i = -1;
    for (int j = 0; j < 64; ++j) {
        // Lead 'A' (65) rotates by 1, so symbol[0] is table[1]; lead 0 keeps the table as it
        // stands.
        a.symbol[j] = table[(lead % 64 + j) % 64];
        a.index[static_cast<unsigned char>(a.symbol[j])] = j;
    }
    return a;
}

}  // namespace

const char* ScramblerAlphabet() {
    static char table[65];
    static const bool built = [] {
        Alphabet a = RotatedAlphabet(0);
        memcpy(table, a.symbol, 64);
        table[64] = '\0';
        return true;
    }();
    (void)built;
    return table;
}

int ScramblePassword(const char* plain, char* out, std::size_t capacity) {
    // Seeded from the clock; the lead letter is 'A' plus a number from 0 to 25.
    std::minstd_rand random(static_cast<unsigned>(time(nullptr) % 1000));
    return ScramblePasswordWithLead(plain, static_cast<char>('A' + random() % 26), out, capacity);
}

int ScramblePasswordWithLead(const char* plain, char leadLetter, char* out, std::size_t capacity) {
    std::size_t n = strlen(plain);
    // The lead letter, floor(8 (n + 1) / 6) symbols and the terminator. A 2-byte password has 24
    // bits with its zero byte, so it takes 4 symbols and 6 bytes in all.
    std::size_t needed = 1 + 8 * (n + 1) / 6 + 1;
    if (capacity < needed) {
        if (capacity > 0) out[0] = '\0';
        return -1;
    }
    unsigned char lead = static_cast<unsigned char>(leadLetter);
    Alphabet a = RotatedAlphabet(lead);

    std::size_t used = 0;
    out[used++] = static_cast<char>(lead);
    unsigned bits = 0;
    int pending = 0;
    // The password's bytes and its terminating zero, most significant bit first.
    for (std::size_t i = 0; i <= n; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(plain[i]);
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out[used++] = a.symbol[(bits >> pending) & 0x3F];
        }
        // Keeps only the bits not yet written. The fewer than six bits left at the end come from
        // the zero byte and are dropped.
        bits &= (1u << pending) - 1;
    }
    out[used] = '\0';
    return 0;
}

int UnscramblePassword(const char* scrambled, char* out, std::size_t capacity) {
    if (capacity == 0) return -1;
    out[0] = '\0';
    if (scrambled[0] == '\0') return 0;
    Alphabet a = RotatedAlphabet(static_cast<unsigned char>(scrambled[0]));

    int result = 0;
    std::size_t used = 0;
    unsigned bits = 0;
    int pending = 0;
    const char* p = scrambled + 1;
    // A newline also ends the text, so a line read together with its line break still decodes.
    for (std::size_t count = 0; *p != '\0' && *p != '\n'; ++p, ++count) {
        if (count == scrambler::kMaxSymbols) {
            result = -1;
            break;
        }
        int index = a.index[static_cast<unsigned char>(*p)];
        if (index < 0) {
            result = -1;
            break;
        }
        bits = (bits << 6) | static_cast<unsigned>(index);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            unsigned char byte = static_cast<unsigned char>((bits >> pending) & 0xFF);
            bits &= (1u << pending) - 1;
            if (byte == 0) break;  // the zero after the password ends it
            // One byte is always kept for the terminator, which is rewritten after each byte, so a
            // refusal still leaves terminated partial text.
            if (used + 1 >= capacity) {
                result = -1;
                break;
            }
            out[used++] = static_cast<char>(byte);
            out[used] = '\0';
        }
    }
    return result;
}

std::string ScramblePassword(const std::string& plain) {
    std::string out(1 + 8 * (plain.size() + 1) / 6 + 1, '\0');
    ScramblePassword(plain.c_str(), out.data(), out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

std::string UnscramblePassword(const std::string& scrambled, bool* ok) {
    // 129 symbols carry at most 96 bytes, which fit here with a terminator, so only a bad symbol
    // or an overlong text fails.
    char out[scrambler::kMaxPlain + 2] = {};
    int result = UnscramblePassword(scrambled.c_str(), out, sizeof(out));
    if (ok != nullptr) *ok = result == 0;
    return out;
}
