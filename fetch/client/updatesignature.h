#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Signed updates: "update.ini.sig" holds the 64-byte Ed25519 signature of "update.ini", and
// "update.ini" lists the SHA-256 of every file in its [sha256] section. The public key is kept
// as 64 hexadecimal digits (the setting UpdateKey).
namespace updatesignature {

std::optional<std::vector<std::uint8_t>> ParsePublicKey(const std::string& hex);
bool Verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
            std::span<const std::uint8_t> publicKey);
// Lower-case hexadecimal SHA-256.
std::string Sha256Hex(std::span<const std::uint8_t> data);
std::string ToHex(std::span<const std::uint8_t> data);
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& hex);

}  // namespace updatesignature
