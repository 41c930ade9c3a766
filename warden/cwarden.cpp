/*
 * Runs one service action from the command line. It checks the argument count and the option, then
 * prints a progress line with a printable form of the name. Names that CServiceControl rejects
 * stop before anything is opened. Otherwise it opens the manager and the service, then starts,
 * stops or removes that service. After the usage check it returns 0 on every path, and an unknown
 * option also returns 0 without printing anything.
 */
#include "warden/cwarden.h"

#include "platform/cservicecontrol.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The name as typed, with anything unprintable shown as '?', so that it cannot disturb the console.
std::string Printable(const char* name) {
    std::string text = name;
    for (char& c : text) {
        // Control bytes and DEL become '?', so "x\ny" is shown as "x?y". Bytes from 0x80 upward
        // pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

}  // namespace

int CWarden::Run(int argc, char** argv, std::FILE* out) {
    if (argc < 3) {
        std::fprintf(out, "usage : %s option service_name\n", argv[0]);
        return -1;
    }
    const std::string option = argv[1];
    const char* name = argv[2];
    const char* first = nullptr;
    if (option == "-s") {
        first = "Starting Service [%s] ...";
    } else if (option == "-k") {
        first = "Stop Service [%s] ...";
    } else if (option == "-r") {
        first = "Remove Service [%s] ...";
    } else {
        return 0;
    }
    const std::string shown = Printable(name);
    std::fprintf(out, first, shown.c_str());
    // A name that no unit can have never reaches the bus.
    if (!CServiceControl::IsValidServiceName(name)) {
        // EINVAL is reported in the same form as an open failure.
        std::fprintf(out, "Open Service [%s] Fail.Error : %d.\n", shown.c_str(), EINVAL);
        return 0;
    }
    CServiceControl services;
    int e = services.OpenManager();
    if (e != 0) {
        std::fprintf(out, "Open Service Database Fail.Error : %d.\n", e);
        return 0;
    }
    e = services.OpenService(name);
    if (e != 0) {
        std::fprintf(out, "Open Service [%s] Fail.Error : %d.\n", shown.c_str(), e);
        return 0;
    }
    if (option == "-s") {
        e = services.Start();
    } else if (option == "-k") {
        e = services.Stop();
    } else {
        e = services.Remove();
    }
    // The progress text has no newline, so this ends that line.
    std::fprintf(out, e == 0 ? "OK\n" : "Fail\n");
    return 0;
}
