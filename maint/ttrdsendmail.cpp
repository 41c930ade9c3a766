#include "maint/ttrdsendmail.h"

#include "common/trace.h"
#include "mailkit/mailkit.h"
#include "platform/processes.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

constexpr const char* kBody = "K4200's BODY";

}  // namespace

TtrdSendMail::TtrdSendMail(CMailRequest& request, std::string programFolder, QObject* parent)
    : QThread(parent), request_(request), programFolder_(std::move(programFolder)) {
    setObjectName("TtrdSendMail");
}

TtrdSendMail::~TtrdSendMail() {
    wait();
}

void TtrdSendMail::Begin() {
    sending_ = 1;
    start();
}

bool TtrdSendMail::Archive(const std::string& archive, const std::string& folder) {
    unlink(archive.c_str());
    // The archiver expands the pattern itself; -r takes the subfolders along, -y answers its
    // questions, and with no input it can never wait for one. Its progress report goes nowhere.
    const std::vector<std::string> args = {"a", "-y", "-r", archive, folder + "/*"};
    SpawnOptions options;
    options.stdinFile = "/dev/null";
    options.outputFile = "/dev/null";
    pid_t pid = 0;
    if (SpawnProgram("arj", args, options, &pid) != 0) {
        TraceAlways("error :%s,%s\n", "arj", archive.c_str());
        return false;
    }
    int status = -1;
    WaitProgram(pid, &status);
    return status == 0 && access(archive.c_str(), R_OK) == 0;
}

int TtrdSendMail::SendThroughLibrary() {
    const std::string path = programFolder_ + "/libmailkit.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        LogMsg("加载%s失败: %s", path.c_str(), reason != nullptr ? reason : "");
        return 0;
    }
    int result = 0;
    auto send = reinterpret_cast<SendEmailFunction>(dlsym(library, "SendEmail"));
    if (send == nullptr) {
        const char* reason = dlerror();
        LogMsg("加载%s失败: %s", path.c_str(), reason != nullptr ? reason : "");
    } else {
        result = send(request_.Data());
        if (result == 0) LogMsg("发送失败！");
    }
    dlclose(library);
    return result;
}

void TtrdSendMail::run() {
    TraceMsg(1, "Begin TtrdSendMail::Execute");
    const std::string logArchive = programFolder_ + "/Log.arj";
    const std::string traceArchive = programFolder_ + "/Trace.arj";
    request_.Set(mailrequest::kBody, kBody);
    // Only archives that were made are attached, one slot after the other: the mail library
    // would leave an unreadable one out and say so in the mail, but a folder that was never
    // there is nothing worth a line in the report.
    int slot = 0;
    for (int i = 0; i < mailrequest::kAttachmentSlots; ++i) request_.SetAttachment(i, "");
    if (Archive(logArchive, programFolder_ + "/log")) request_.SetAttachment(slot++, logArchive);
    if (Archive(traceArchive, programFolder_ + "/trace")) request_.SetAttachment(slot++, traceArchive);
    result_ = SendThroughLibrary();
    unlink(logArchive.c_str());
    unlink(traceArchive.c_str());
    TraceMsg(1, "End   TtrdSendMail::Execute");
    sending_ = 0;
}
