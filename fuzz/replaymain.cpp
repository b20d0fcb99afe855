// Runs a fuzz target once over given files and directories (every file in them, in name order),
// so the seeds and the inputs that once failed are replayed by every build, fuzzer or not.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A target may leave out the two optional hooks. GCC and clang take them as weak symbols, null
// when absent; MSVC has no weak symbols, so its linker falls back to empty defaults instead.
#if defined(_MSC_VER)
#define FUZZ_OPTIONAL_HOOK
extern "C" int replayWithoutInitialize(int *, char ***)
{
    return 0;
}
extern "C" void replayWithoutTearDown() { }
#if defined(_M_IX86)
#pragma comment(linker, "/alternatename:_LLVMFuzzerInitialize=_replayWithoutInitialize")
#pragma comment(linker, "/alternatename:_FuzzTearDown=_replayWithoutTearDown")
#else
#pragma comment(linker, "/alternatename:LLVMFuzzerInitialize=replayWithoutInitialize")
#pragma comment(linker, "/alternatename:FuzzTearDown=replayWithoutTearDown")
#endif
#else
#define FUZZ_OPTIONAL_HOOK __attribute__((weak))
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" FUZZ_OPTIONAL_HOOK int LLVMFuzzerInitialize(int *argc, char ***argv);
// Lets a target free what must not outlive main, such as an application object.
extern "C" FUZZ_OPTIONAL_HOOK void FuzzTearDown();

namespace {
std::vector<std::filesystem::path> inputsIn(const std::filesystem::path &path)
{
    std::vector<std::filesystem::path> inputs;
    if (!std::filesystem::is_directory(path)) {
        inputs.push_back(path);
        return inputs;
    }
    for (const auto &entry : std::filesystem::directory_iterator(path)) {
        // Dot files keep empty directories in version control; they are not inputs.
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}
} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return EXIT_FAILURE;
        }
        for (const std::filesystem::path &input : inputsIn(argv[i])) {
            std::ifstream file(input, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
            // string(), not c_str(): a path holds wide characters on Windows.
            std::fprintf(stderr, "replaying %s\n", input.string().c_str());
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    if (FuzzTearDown)
        FuzzTearDown();
    std::fprintf(stderr, "replayed %d inputs\n", replayed);
    return replayed > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
