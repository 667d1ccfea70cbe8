/*
 * Turns free text into PDF file names that can be saved on Windows as well as elsewhere, and
 * checks a folder before files go into it. batchFileNames passes each stem through safeFileStem
 * and then numbers the clashes; names made this way can go to existingFiles and pathInFolder. Text
 * becomes a path through utf8Path, so folder and file names are UTF-8 at the interface on every
 * platform.
 */
#include "document_files.h"

#include "core/errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace tallivant {

namespace fs = std::filesystem;

namespace {

// Long enough for any real name, short enough that folder + name stays within Windows' 260.
constexpr std::size_t kMaxStemBytes = 120;

fs::path utf8Path(std::string_view text) {
    // The char8_t string tells the path that the bytes are UTF-8; from a plain std::string Windows
    // would read them in its narrow code page and garble accented names.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool reservedOnWindows(std::string_view stem) {
    static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    // Windows reads "NUL.txt" and "nul .pdf" as the device too: what counts is the part before the
    // first dot, without trailing spaces.
    std::string base = upper(stem.substr(0, stem.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) return true;
    // Exactly one digit must follow: "com1.old" is reduced to "COM1" and is reserved, while
    // "COM10" has five characters and is not.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9';
}

void trimEnds(std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    text.erase(0, start);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
}

} // namespace

std::string safeFileStem(std::string_view stem) {
    std::string out;
    out.reserve(stem.size());
    for (char ch : stem) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool forbidden =
            c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos;
        out += forbidden ? '-' : ch;
    }
    trimEnds(out);
    if (out.size() > kMaxStemBytes) {
        // out[cut] is the first byte dropped. If a two-byte character fills bytes 119 and 120,
        // byte 120 is a continuation byte, so the cut moves back to 119 and the whole character
        // goes.
        std::size_t cut = kMaxStemBytes;
        // Back to the start of a UTF-8 sequence, so that no character is cut in half.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
        // The cut can leave a space or dot at the new end.
        trimEnds(out);
    }
    if (out.empty()) return "document";
    // Tested last because trimming can uncover a reserved name: " con." becomes "con", then
    // "_con".
    if (reservedOnWindows(out)) out.insert(0, "_");
    return out;
}

std::vector<std::string> batchFileNames(const std::vector<std::string>& stems) {
    std::vector<std::string> names;
    std::set<std::string> taken; // compared without case: Windows' and macOS' folders do not tell them apart
    for (const std::string& stem : stems) {
        const std::string safe = safeFileStem(stem);
        std::string name = safe + ".pdf";
        // The stems "A", "a", "A" give "A.pdf", "a (2).pdf" and "A (3).pdf".
        for (int n = 2; taken.contains(upper(name)); ++n)
            name = safe + " (" + std::to_string(n) + ").pdf";
        taken.insert(upper(name));
        names.push_back(name);
    }
    return names;
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    const std::u8string text = (utf8Path(folder) / utf8Path(name)).u8string();
    return std::string(text.begin(), text.end());
}

void checkWritableFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(utf8Path(folder), ec))
        throw UserError("The folder {folder} does not exist.", {{"folder", folder}});
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path probe = utf8Path(
        pathInFolder(folder, ".tallivant-check-" + std::to_string(stamp) + "-" + std::to_string(counter++) + ".tmp"));
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        written = static_cast<bool>(out) && static_cast<bool>(out << 'x') && static_cast<bool>(out.flush());
    }
    // The inner block has closed the stream by now, as Windows does not delete a file that is
    // still open. A failed removal is not reported.
    fs::remove(probe, ec);
    if (!written) throw UserError("Files cannot be saved in the folder {folder}.", {{"folder", folder}});
}

std::vector<std::string> existingFiles(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::error_code ec;
    // Links are not followed, so a dangling link counts as existing, and so does a name whose
    // status cannot be read.
    for (const std::string& name : names)
        if (fs::symlink_status(utf8Path(pathInFolder(folder, name)), ec).type() != fs::file_type::not_found)
            out.push_back(name);
    return out;
}

} // namespace tallivant
