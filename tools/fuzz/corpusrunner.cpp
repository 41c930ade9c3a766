// Runs a libFuzzer entry point over saved inputs without libFuzzer: every regular file of the
// folders (and every file) named on the command line, in name order, is handed once to
// LLVMFuzzerTestOneInput. Built with the normal compiler and the sanitizers, this turns a
// fuzz target's seed corpus, and any crash file a fuzzing run left, into a plain test.
// Exits 0 when every input ran, 1 when there was none to run, 2 when a path was unusable; a
// fault an input provokes ends the process through the sanitizer or the signal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

bool ReadInput(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Collects the inputs a command-line argument names; false when it names nothing usable.
bool CollectInputs(const fs::path& arg, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(arg, error)) {
        inputs.push_back(arg);
        return true;
    }
    if (!fs::is_directory(arg, error)) return false;
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(arg, error)) {
        if (entry.is_regular_file(error)) found.push_back(entry.path());
    }
    if (error) return false;
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!CollectInputs(argv[i], inputs)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs to run\n", argv[0]);
        return 1;
    }
    for (const fs::path& path : inputs) {
        std::vector<std::uint8_t> bytes;
        if (!ReadInput(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
            return 2;
        }
        // Each input sits in a block of exactly its size, so the sanitizer sees any read past it.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        static const std::uint8_t kEmpty = 0;
        LLVMFuzzerTestOneInput(exact.empty() ? &kEmpty : exact.data(), exact.size());
    }
    std::printf("ran %zu inputs\n", inputs.size());
    return 0;
}
