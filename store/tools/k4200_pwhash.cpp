// k4200-pwhash: prints the stored form (an Argon2id hash string) of the operator password read
// from standard input, so that instance scripts can create operators without a password ever
// appearing on a command line. One trailing newline of the input is not part of the password.
#include "common/operatorpassword.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main() {
    std::string password((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!password.empty() && password.back() == '\n') password.pop_back();
    const std::string hash = HashOperatorPassword(password);
    if (hash.empty()) {
        std::fputs("k4200-pwhash: hashing failed\n", stderr);
        return 1;
    }
    std::printf("%s\n", hash.c_str());
    return 0;
}
