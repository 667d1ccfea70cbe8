#include "command_line.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace tallivant {

std::string argumentToUtf8(std::wstring_view wide) {
    if (wide.size() > kMaxArgumentUnits) wide = wide.substr(0, kMaxArgumentUnits);
    if (wide.empty()) return {};
    const int units = static_cast<int>(wide.size());
    // WC_ERR_INVALID_CHARS: an unpaired surrogate fails the conversion instead of becoming U+FFFD.
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, utf8.data(), bytes, nullptr,
                              nullptr) != bytes)
        return {};
    return utf8;
}

std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (!arguments) return out;
    for (int i = 1; i < count; ++i)
        out.push_back(argumentToUtf8(arguments[i]));
    ::LocalFree(arguments);
    return out;
}

void useUtf8StandardStreams() {
    // A console shows the bytes as UTF-8 instead of the OEM code page.
    ::SetConsoleOutputCP(CP_UTF8);
    // Binary mode: the C runtime's text mode would turn each '\n' into "\r\n", so the same command
    // would write other bytes than on Linux; files and pipes get exactly what was written.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
}

} // namespace tallivant
