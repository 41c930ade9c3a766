#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The request block that the counter program hands to SendEmail: fixed slots of 1024 bytes, each
// holding a NUL-terminated 8-bit text (the rest of the slot is zero).
//
//   offset   size        content
//        0   1024        SMTP server host name or address (port 25)
//     1024   1024        sender address
//     2048   1024        To recipients: entries "address" or "name <address>", separated by ";"
//     3072   1024        Cc recipients, may be empty
//     4096   1024        Bcc recipients, may be empty
//     5120   1024        subject
//     6144   10 x 1024   attachment paths, one per slot, up to the first empty slot
//    16384   1024        message text
//    17408               end of the block
namespace mailrequest {
inline constexpr std::size_t kSlotSize = 1024;
inline constexpr std::size_t kServer = 0;
inline constexpr std::size_t kFrom = 1024;
inline constexpr std::size_t kTo = 2048;
inline constexpr std::size_t kCc = 3072;
inline constexpr std::size_t kBcc = 4096;
inline constexpr std::size_t kSubject = 5120;
inline constexpr std::size_t kAttachments = 6144;
inline constexpr int kAttachmentSlots = 10;
inline constexpr std::size_t kBody = 16384;
inline constexpr std::size_t kBlockSize = 17408;

static_assert(kAttachments + kAttachmentSlots * kSlotSize == kBody, "attachment slots end at the text");
static_assert(kBody + kSlotSize == kBlockSize, "the text is the last slot");
}  // namespace mailrequest

// One request block: written by the counter program, read by the mail library.
class CMailRequest {
public:
    struct Fields {
        std::string server;
        std::string from;
        std::string to;
        std::string cc;
        std::string bcc;
        std::string subject;
        std::vector<std::string> attachments;
        std::string body;
    };

    CMailRequest() = default;

    // Puts the text into the slot at offset, cut to 1023 bytes so that its terminator fits.
    void Set(std::size_t offset, std::string_view text);
    void SetAttachment(int index, std::string_view path);
    void Clear() { block_.fill(0); }

    const unsigned char* Data() const { return block_.data(); }
    unsigned char* Data() { return block_.data(); }

    // Reads a block of kBlockSize bytes slot by slot; nothing is read outside the block. nullopt
    // when a slot has no terminator (the block was not written as laid out above).
    static std::optional<Fields> Read(const unsigned char* block);

private:
    std::array<unsigned char, mailrequest::kBlockSize> block_{};
};
