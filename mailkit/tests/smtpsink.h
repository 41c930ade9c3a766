#pragma once

#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <memory>
#include <string>
#include <vector>

// The SMTP server of smtpsink.py on 127.0.0.1:25, for tests that run in a private network
// namespace. Stopped at destruction.
class SmtpSink {
public:
    explicit SmtpSink(const std::string& mode = "accept");
    ~SmtpSink();

    bool Ready() const { return ready_; }
    // The folder of the n-th accepted mail (from 1); empty when it did not arrive in time.
    std::string WaitMail(int n, int timeoutMs = 10000);
    // How many mails were accepted so far.
    int Count() const;

private:
    testsupport::TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    bool ready_ = false;
};
