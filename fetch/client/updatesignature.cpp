/*
 * Wraps libsodium for signed updates: hex conversion, Ed25519 detached-signature checks and
 * SHA-256 digests as lower-case hex.
 */
#include "fetch/client/updatesignature.h"

#include <sodium.h>

namespace updatesignature {

// Two digits per byte, high nibble first: the bytes 0xAB and 0x01 give "ab01".
std::string ToHex(std::span<const std::uint8_t> data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : data) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

// Accepts either case; an odd length or any character that is not a hex digit gives nullopt.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]);
        int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Only a key of exactly crypto_sign_PUBLICKEYBYTES bytes, that is 64 hex digits, is accepted.
std::optional<std::vector<std::uint8_t>> ParsePublicKey(const std::string& hex) {
    auto key = FromHex(hex);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    return key;
}

bool Verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
            std::span<const std::uint8_t> publicKey) {
    // sodium_init must succeed before any other libsodium call; a repeated call returns 1 and does
    // no harm.
    if (sodium_init() < 0) return false;
    // Wrong sizes are refused before the library reads a fixed number of bytes from either buffer.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), publicKey.data()) ==
           0;
}

// The 32-byte digest becomes 64 lower-case hex characters, the form that FetchAndStage compares
// against [sha256] entries.
std::string Sha256Hex(std::span<const std::uint8_t> data) {
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, data.data(), data.size());
    return ToHex(digest);
}

}  // namespace updatesignature
