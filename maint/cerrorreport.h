#pragma once

#include "mailkit/cmailrequest.h"
#include "maint/ttrdsendmail.h"

#include <memory>
#include <string>

// The error report as the main window offers it: one request block for the window's life, one
// report thread at a time.
class CErrorReport {
public:
    // programFolder holds libmailkit.so and the log and trace folders.
    explicit CErrorReport(std::string programFolder);
    ~CErrorReport();
    CErrorReport(const CErrorReport&) = delete;
    CErrorReport& operator=(const CErrorReport&) = delete;

    // Sends the log and trace archives to the recipient through the SMTP server and sender of
    // the settings store, with the program's name as subject. While a report is still being sent
    // it shows "正在发送错误信息,请稍后!" instead and returns false.
    bool Send(const std::string& recipient);
    bool Sending() const;
    // Waits for the report thread (tests and shutdown); true when none runs any more.
    bool Wait(unsigned long ms);
    // The last report's result, once it has ended (1 sent).
    int LastResult() const;

private:
    std::string programFolder_;
    CMailRequest request_;
    std::unique_ptr<TtrdSendMail> thread_;
};
