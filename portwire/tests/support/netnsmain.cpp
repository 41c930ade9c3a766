// main() of the network test programs: every run, and so every test case that CTest starts on
// its own, gets a private network namespace before GoogleTest starts.
#include "portwire/tests/support/privatenetwork.h"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::string error;
    if (!EnterPrivateNetwork(error)) {
        std::fprintf(stderr, "cannot enter a private network namespace: %s\n", error.c_str());
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
