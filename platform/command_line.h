#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

// Windows hands a program its command line in UTF-16 and its narrow argv in the ANSI code page,
// which loses every letter outside it ("Zoë" in a Western code page survives, "محمد" does not).
// These read the wide command line instead and give the program UTF-8, as on Linux.

// The longest argument read, in UTF-16 units: the length limit of a whole command line.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// One argument in UTF-8. Only its first kMaxArgumentUnits units are read; an argument that is not
// valid UTF-16 (an unpaired surrogate) becomes the empty text, never a guessed one.
std::string argumentToUtf8(std::wstring_view wide);

// The program's arguments after its own name, split the way Windows programs split them.
std::vector<std::string> commandLineArguments();

// Standard output and error carry UTF-8 bytes as written, with '\n' line ends as on Linux; a
// console shows them as UTF-8.
void useUtf8StandardStreams();

} // namespace tallivant
#endif
