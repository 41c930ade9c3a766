#pragma once

#include "mailkit/cmailmessage.h"

#include <string>
#include <vector>

// The multipart form of a mail: the text as a first plain-text part, then the attachments, each
// file read whole and sent in base64.
class CMimeMailMessage : public CMailMessage {
public:
    // Content kinds of a part.
    enum PartKind { kPlainText = 0, kAttachment = 1 };

    CMimeMailMessage(std::string mailer, int lineWidth);

    // Appends a part: the text, or the path of the file to attach (trimmed of blanks).
    void AddPart(const std::string& content, PartKind kind);

    // The whole message as it goes after DATA: header, an empty line, the body; every line closed
    // by CR LF, not yet dot-stuffed. An attachment that cannot be read whole is left out and the
    // rest still go; a line at the end of the text names each one left out and why, and leftOut,
    // when given, gets the same lines.
    std::string Build(std::time_t now, std::vector<std::string>* leftOut = nullptr) const;

    // The line of the text that names an attachment left out.
    static std::string LeftOutLine(const std::string& path, const std::string& reason);

    static constexpr const char* kBoundary = "QM_MAIL_PaRt_BoUnDaRy_05151998";

    // The text with its lines closed by CR LF and broken at the last blank before the width.
    static std::string WrappedText(const std::string& text, int width);
    // A file's bytes in base64 lines of 72 characters (54 bytes each), then one more CR LF.
    static std::string Base64Lines(const std::string& bytes);

private:
    struct Part {
        std::string content;
        PartKind kind;
    };

    std::vector<Part> parts_;
};
