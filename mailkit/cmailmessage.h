#pragma once

#include <ctime>
#include <string>
#include <vector>

// A mail message: sender, recipients, subject and text, and the header written from them.
class CMailMessage {
public:
    enum class Kind { To, Cc, Bcc };

    struct Recipient {
        std::string address;
        std::string name;  // may be empty
    };

    CMailMessage(std::string mailer, int lineWidth);
    virtual ~CMailMessage() = default;

    void SetFrom(std::string from) { from_ = std::move(from); }
    void SetSubject(std::string subject) { subject_ = std::move(subject); }
    void SetText(std::string text) { text_ = std::move(text); }

    // Adds the entries of a list "name <address>; address; ...". Entries are trimmed and empty
    // ones skipped. An entry with "<" but no ">" ends the list: the entries before it stay.
    void AddRecipients(const std::string& list, Kind kind);
    const std::vector<Recipient>& Recipients(Kind kind) const;

    const std::string& From() const { return from_; }
    const std::string& Subject() const { return subject_; }
    const std::string& Text() const { return text_; }
    int LineWidth() const { return lineWidth_; }

    // The header lines (each closed by CR LF, no empty line after them) stamped with the time:
    // From, To, Cc (when there are any), Date, Subject, X-Mailer. Bcc is never written.
    virtual std::string Header(std::time_t now) const;

    // The date as RFC 5322 writes it, in local time: "Sun, 13 Dec 2026 05:33:15 +0800".
    static std::string DateText(std::time_t now);
    // The text as it may stand in a header: as it is when it is plain ASCII, else one encoded
    // word per piece (UTF-8, base64).
    static std::string HeaderWord(const std::string& text);

private:
    std::string AddressList(Kind kind) const;

    std::string mailer_;
    int lineWidth_;
    std::string from_;
    std::string subject_;
    std::string text_;
    std::vector<Recipient> to_, cc_, bcc_;
};
