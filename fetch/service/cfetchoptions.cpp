/*
 * Parses the command line with ACE_Get_Opt into flags. A bad value, an unknown option, or -s
 * together with -k prints usage and returns options marked for exit code 1.
 */
#include "fetch/service/cfetchoptions.h"

#include <ace/Get_Opt.h>
#include <ace/Log_Msg.h>
#include <cstdlib>

void CFetchOptions::PrintUsage(const char* program) {
    ACE_DEBUG((LM_INFO,
               ACE_TEXT("Usage: %s -in -r -s -k -tn -d\n"
                        "  -i: Install this program as an NT service, with specified startup\n"
                        "  -r: Remove this program from the Service Manager\n"
                        "  -s: Start the service\n"
                        "  -k: Kill the service\n"
                        "  -t: Set startup for an existing service\n"
                        "  -d: Debug; run as a regular application\n"),
               program));
}

CFetchOptions CFetchOptions::Parse(int argc, char** argv) {
    CFetchOptions options;
    // Each error path returns the options with usage set and exit code 1.
    auto usage = [&] {
        PrintUsage(argv[0]);
        options.usage = true;
        options.exitCode = 1;
        return options;
    };
    // The i and t options take a value. Scanning starts after the program name, and ACE prints no
    // errors of its own.
    ACE_Get_Opt opts(argc, argv, ACE_TEXT("i:rskt:d"), 1, 0);
    for (int c; (c = opts()) != -1;) {
        switch (c) {
            case 'i':
                // atoi gives 0 for non-numeric text, so "-i x" and "-i 0" are both rejected.
                if (std::atoi(opts.opt_arg()) <= 0) return usage();
                options.install = true;
                break;
            case 'r':
                options.remove = true;
                break;
            case 's':
                options.start = true;
                break;
            case 'k':
                options.stop = true;
                break;
            case 't':
                // "-t 3" stores 3; a missing or non-positive number is rejected.
                options.startType = std::atoi(opts.opt_arg());
                if (options.startType <= 0) return usage();
                break;
            case 'd':
                options.console = true;
                break;
            default:
                ACE_DEBUG((LM_INFO, ACE_TEXT("hi!\n")));
                // A bare -i at the end installs all the same.
                if (opts.opt_opt() == 'i' && opts.opt_ind() >= argc) {
                    options.install = true;
                    break;
                }
                return usage();
        }
    }
    // Install with remove is settled by main; start with stop is rejected here.
    if (options.start && options.stop) return usage();
    return options;
}
