#pragma once

#include "mailkit/cmailrequest.h"

#include <QThread>

#include <atomic>
#include <string>

// The error report thread: packs the log and trace folders into Log.arj and Trace.arj, sends them
// with the mail library (loaded from the program folder for this one mail) and removes the
// archives again. The request block belongs to the caller and must outlive the thread; the
// thread fills in the text and the attachment slots.
class TtrdSendMail : public QThread {
    Q_OBJECT
public:
    TtrdSendMail(CMailRequest& request, std::string programFolder, QObject* parent = nullptr);
    ~TtrdSendMail() override;

    // Starts the thread; the sending flag is up from here until the thread ends.
    void Begin();
    bool Sending() const { return sending_.load() != 0; }
    // SendEmail's result (1 sent), once the thread has ended.
    int Result() const { return result_.load(); }

protected:
    void run() override;

private:
    // Archives folder (with its subfolders) into archive; true when the archive was made.
    bool Archive(const std::string& archive, const std::string& folder);
    int SendThroughLibrary();

    CMailRequest& request_;
    std::string programFolder_;
    std::atomic<int> sending_{0};
    std::atomic<int> result_{0};
};
