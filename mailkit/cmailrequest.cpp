/*
 * Writes and reads the fixed request block slot by slot: Set zero-fills a slot and copies in a cut
 * text, while Read turns a block back into fields, refusing any slot that lacks its terminator.
 */
#include "mailkit/cmailrequest.h"

#include <algorithm>
#include <cstring>

namespace {

// The text of one slot; nullopt when no NUL ends it inside the slot.
std::optional<std::string> SlotText(const unsigned char* block, std::size_t offset) {
    const auto* slot = reinterpret_cast<const char*>(block + offset);
    // The search is bounded to one slot, so a slot filled to its end is never read past.
    const void* end = std::memchr(slot, '\0', mailrequest::kSlotSize);
    if (end == nullptr) return std::nullopt;
    return std::string(slot, static_cast<const char*>(end) - slot);
}

}  // namespace

void CMailRequest::Set(std::size_t offset, std::string_view text) {
    if (offset % mailrequest::kSlotSize != 0 || offset >= mailrequest::kBlockSize) return;
    unsigned char* slot = block_.data() + offset;
    // Zeroing the whole slot first keeps the rest of it zero and the terminator in place; a
    // 2000-byte text keeps its first 1023 bytes.
    std::memset(slot, 0, mailrequest::kSlotSize);
    const std::size_t n = std::min(text.size(), mailrequest::kSlotSize - 1);
    std::memcpy(slot, text.data(), n);
}

void CMailRequest::SetAttachment(int index, std::string_view path) {
    if (index < 0 || index >= mailrequest::kAttachmentSlots) return;
    Set(mailrequest::kAttachments + static_cast<std::size_t>(index) * mailrequest::kSlotSize, path);
}

std::optional<CMailRequest::Fields> CMailRequest::Read(const unsigned char* block) {
    using namespace mailrequest;
    if (block == nullptr) return std::nullopt;
    Fields fields;
    const std::pair<std::size_t, std::string*> texts[] = {
        {kServer, &fields.server}, {kFrom, &fields.from},       {kTo, &fields.to},    {kCc, &fields.cc},
        {kBcc, &fields.bcc},       {kSubject, &fields.subject}, {kBody, &fields.body}};
    for (const auto& [offset, field] : texts) {
        std::optional<std::string> text = SlotText(block, offset);
        if (!text) return std::nullopt;
        *field = std::move(*text);
    }
    for (int i = 0; i < kAttachmentSlots; ++i) {
        std::optional<std::string> path =
            SlotText(block, kAttachments + static_cast<std::size_t>(i) * kSlotSize);
        if (!path) return std::nullopt;
        // The first empty slot ends the list, so with attachment slots 0, 1 and 3 set only two
        // paths are read, and the slots after the empty one are not checked.
        if (path->empty()) break;
        fields.attachments.push_back(std::move(*path));
    }
    return fields;
}
