// The library's C entry point.
#include "mailkit/cmailrequest.h"
#include "mailkit/cmimemailmessage.h"
#include "mailkit/csmtpclient.h"
#include "mailkit/mailkit.h"

#include <chrono>
#include <cstdlib>
#include <new>

namespace {

constexpr int kSmtpPort = 25;
constexpr int kDefaultTimeoutSeconds = 60;

std::chrono::milliseconds StepTimeout() {
    const char* text = std::getenv("MAILKIT_TIMEOUT");
    long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    if (seconds <= 0 || seconds > 3600) seconds = kDefaultTimeoutSeconds;
    return std::chrono::seconds(seconds);
}

// A field with a line break would let its text become a command or a header line of its own.
bool OneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

int Send(const CMailRequest::Fields& fields) {
    for (const std::string* field :
         {&fields.server, &fields.from, &fields.to, &fields.cc, &fields.bcc, &fields.subject}) {
        if (!OneLine(*field)) return 0;
    }
    for (const std::string& path : fields.attachments) {
        if (!OneLine(path)) return 0;
    }

    CMimeMailMessage message("QM Mail", 76);
    message.SetFrom(fields.from);
    message.SetSubject(fields.subject);
    message.SetText(fields.body);
    message.AddRecipients(fields.to, CMailMessage::Kind::To);
    if (!fields.cc.empty()) message.AddRecipients(fields.cc, CMailMessage::Kind::Cc);
    if (!fields.bcc.empty()) message.AddRecipients(fields.bcc, CMailMessage::Kind::Bcc);
    for (const std::string& path : fields.attachments) message.AddPart(path, CMimeMailMessage::kAttachment);

    std::vector<std::string> recipients;
    for (auto kind : {CMailMessage::Kind::To, CMailMessage::Kind::Cc, CMailMessage::Kind::Bcc}) {
        for (const CMailMessage::Recipient& r : message.Recipients(kind)) {
            if (!OneLine(r.address)) return 0;
            recipients.push_back(r.address);
        }
    }
    if (message.Recipients(CMailMessage::Kind::To).empty()) return 0;

    // The attachments are read before the server is bothered. One that cannot be read is left out
    // and named in the text: the rest of the report is still worth having.
    const std::string text = message.Build(std::time(nullptr));

    CSmtpClient client(fields.server, kSmtpPort, StepTimeout());
    int result = 0;
    if (client.Connect()) result = client.Send(fields.from, recipients, text) ? 1 : 0;
    client.Disconnect();
    return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int SendEmail(const void* request) {
    try {
        std::optional<CMailRequest::Fields> fields =
            CMailRequest::Read(static_cast<const unsigned char*>(request));
        return fields ? Send(*fields) : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
