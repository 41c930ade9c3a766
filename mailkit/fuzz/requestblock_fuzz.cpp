// The request block and what the library makes of its texts: the slots are read within the
// block, the recipient lists are taken apart, the text is wrapped and the header written.
#include "mailkit/cmailrequest.h"
#include "mailkit/cmimemailmessage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input fills the block from its start; the rest stays zero, as a caller leaves it.
    std::vector<unsigned char> block(mailrequest::kBlockSize, 0);
    std::memcpy(block.data(), data, std::min(size, block.size()));
    const std::optional<CMailRequest::Fields> fields = CMailRequest::Read(block.data());
    if (!fields) return 0;
    CMimeMailMessage message("QM Mail", 76);
    message.SetFrom(fields->from);
    message.SetSubject(fields->subject);
    message.AddRecipients(fields->to, CMailMessage::Kind::To);
    message.AddRecipients(fields->cc, CMailMessage::Kind::Cc);
    message.AddRecipients(fields->bcc, CMailMessage::Kind::Bcc);
    (void)message.Header(0);
    (void)CMimeMailMessage::WrappedText(fields->body, 76);
    return 0;
}
