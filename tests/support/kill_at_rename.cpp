// Loaded with LD_PRELOAD into a program under test: its Nth rename of a document's temporary file
// (a name ending in ".json.json.tmp") kills the process on the spot, as a crash or a power cut
// between two renames would. N comes from TALLIVANT_TEST_KILL_AT_RENAME; without it, or in a
// process that never reaches the Nth rename, nothing changes.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    static const int killAt = [] {
        const char* n = std::getenv("TALLIVANT_TEST_KILL_AT_RENAME");
        return n ? std::atoi(n) : 0;
    }();
    static int seen = 0;
    constexpr const char kSuffix[] = ".json.json.tmp";
    const std::size_t length = std::strlen(from);
    if (killAt > 0 && length >= sizeof kSuffix - 1 && std::strcmp(from + length - (sizeof kSuffix - 1), kSuffix) == 0 &&
        ++seen == killAt)
        ::kill(::getpid(), SIGKILL);
    return real(from, to);
}
