// A small program the settings tests copy into a folder of their own and run, so that the program
// folder, the instance root beside it and the trace file belong to one test.
#include "common/cconfig.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/startuphelpers.h"
#include "common/trace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

AppTraceAndLog g_traceAndLog;

// Prints each message to standard output for the test to read, and answers yes or no as set at
// construction.
class AnsweringSink : public IMessageSink {
public:
    explicit AnsweringSink(bool yes) : yes_(yes) {}
    void Info(const std::string& text) override { std::printf("info: %s\n", text.c_str()); }
    void Error(const std::string& text) override { std::printf("error: %s\n", text.c_str()); }
    bool Confirm(const std::string& text) override {
        std::printf("confirm: %s\n", text.c_str());
        return yes_;
    }
    int YesNoCancel(const std::string& text) override {
        std::printf("yesnocancel: %s\n", text.c_str());
        return yes_ ? kAnswerYes : kAnswerNo;
    }

private:
    bool yes_;
};

}  // namespace

int main(int argc, char** argv) {
    // Tracing is switched on before any mode runs, so headless messages reach the trace file that
    // the messages test reads.
    SetTraceEnabled(1);
    SetTraceLevel(0);
    // The mode is the first argument; with none it is empty and falls through to the usage line.
    std::string mode = argc > 1 ? argv[1] : "";

    // No sink is installed here, so the printed answers are the ones the message functions give on
    // their own.
    if (mode == "headless") {
        ShowInfo("probe info");
        ShowError("probe error");
        std::printf("confirm=%d\n", ShowConfirm("probe confirm") ? 1 : 0);
        std::printf("yesnocancel=%d\n", ShowYesNoCancel("probe choice"));
        return 0;
    }
    if (mode == "store") {
        std::printf("root=%s\n", CConfig::StoreRoot().c_str());
        std::printf("DataBase=%s\n", settings::DataBase().c_str());
        // One main-key writer and one database-key writer, each printed as 1 or 0.
        std::printf("SetSuperName=%d\n", settings::SetSuperName("probe") ? 1 : 0);
        std::printf("SetDataBase=%d\n", settings::SetDataBase("probe") ? 1 : 0);
        return 0;
    }
    if (mode == "runmissing") {
        std::printf("result=%d\n", RunAndWait("/nonexistent/k4200/prog", {"-x", "a b"}));
        return 0;
    }
    // Needs exactly two more arguments: the number passed to CheckUpdate, and yes or no for the
    // sink's answers. The hook prints, so the test can see whether it was called.
    if (mode == "checkupdate" && argc == 4) {
        AnsweringSink sink(std::strcmp(argv[3], "yes") == 0);
        SetMessageSink(&sink);
        SetCloseMainWindowHook([] { std::printf("hook called\n"); });
        std::string message;
        int result = CheckUpdate(std::atoi(argv[2]), &message);
        std::printf("result=%d message=%s\n", result, message.c_str());
        // The sink is removed before the local object it points to goes out of scope.
        SetMessageSink(nullptr);
        return 0;
    }
    if (mode == "checkdb") {
        // Buffered output is written first, so it cannot come out after anything the check prints
        // or starts.
        std::fflush(stdout);
        int result = CheckDatabaseAtStart();
        std::printf("result=%d\n", result);
        return 0;
    }
    if (mode == "startdb") {
        std::string message;
        int result = StartDatabaseService(&message);
        std::printf("result=%d message=%s\n", result, message.c_str());
        return 0;
    }
    std::fprintf(
        stderr, "usage: settings_probe headless|store|runmissing|checkupdate FORCE yes|no|checkdb|startdb\n");
    return 2;
}
