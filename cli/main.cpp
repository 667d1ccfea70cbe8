#include "cli.h"

#include <iostream>

#ifdef _WIN32
#include "platform/command_line.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    // The narrow argv holds the ANSI code page; the wide command line holds every letter.
    std::vector<std::string> args = tallivant::commandLineArguments();
    tallivant::useUtf8StandardStreams();
#else
    std::vector<std::string> args(argv + 1, argv + argc);
#endif
    return tallivant::cli::run(args, std::cout, std::cerr, /*leaveForExit=*/true);
}
