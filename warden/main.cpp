// warden: starts, stops or removes a service.
#include "warden/cwarden.h"

#include <cstdio>

int main(int argc, char** argv) {
    int code = CWarden::Run(argc, argv, stdout);
    std::fflush(stdout);
    return code;
}
