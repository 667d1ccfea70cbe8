#include "output_file.h"

#include "core/file_system.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tallivant {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 everywhere in the program. A std::filesystem::path made from a narrow string reads
// it in the ANSI code page on Windows, which turns "Zoë" into another name, so every conversion goes
// through char8_t.
fs::path utf8Path(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Devices and pipes take the bytes as they come; there is nothing to replace. Appending, so that a
// standard output sent to a file with ">>" is added to, not written over.
void writeDirectly(const std::string& path, std::string_view bytes) {
    std::ofstream out(utf8Path(path), std::ios::binary | std::ios::app);
    if (!out) throw WriteError("Cannot open " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw WriteError("Cannot write " + path);
}

// A name beside the target that nothing uses yet, so that no file of the user's is overwritten on
// the way.
std::string freeTemporaryName(const std::string& path) {
    std::string name = path + ".tmp";
    std::error_code ec;
    for (int n = 2; fs::symlink_status(utf8Path(name), ec).type() != fs::file_type::not_found; ++n)
        name = path + "." + std::to_string(n) + ".tmp";
    return name;
}

} // namespace

void writeOutputFile(const std::string& path, std::string_view bytes, bool replaceReadOnly) {
    std::error_code ec;
    const fs::path target = utf8Path(path);
    // The process's own streams and descriptors (/dev/stdout, /dev/fd/3, /proc/self/fd/1) are
    // written through, whatever they lead to: renaming over them would replace the link in /dev or
    // the file the shell opened, not write to the stream.
    if (path.starts_with("/dev/fd/") || path.starts_with("/dev/std") || path.starts_with("/proc/self/fd/"))
        return writeDirectly(path, bytes);
    // Through a link the file it points at is what gets replaced; the link stays.
    fs::path file = target;
    if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
        std::error_code resolved;
        fs::path real = fs::canonical(target, resolved);
        if (!resolved) file = real;
    }
    const fs::file_status status = fs::status(file, ec);
    switch (status.type()) {
    case fs::file_type::character:
    case fs::file_type::fifo:
        return writeDirectly(path, bytes);
    case fs::file_type::directory:
        throw UserError("{file} is a folder. Choose a file name.", {{"file", path}});
    case fs::file_type::not_found:
    case fs::file_type::regular:
        break;
    default:
        if (!ec) throw UserError("{file} is not a regular file, so it was not replaced.", {{"file", path}});
        break; // could not be looked at: let creating the file say why
    }
    const bool exists = status.type() == fs::file_type::regular;
    if (exists && !replaceReadOnly && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        throw ReadOnlyFileError("{file} is read-only, so it was not replaced.", {{"file", path}});

    FileSystem& native = nativeFileSystem();
    const std::string temporary = freeTemporaryName(utf8Text(file));
    writeFlushedFile(native, temporary, [&](const auto& emit) {
        // The new file keeps the old one's permissions (a private file stays private), set before
        // any byte is in it.
        if (exists) fs::permissions(utf8Path(temporary), status.permissions(), fs::perm_options::replace, ec);
        emit(bytes);
    });
    try {
        native.rename(temporary, utf8Text(file));
    } catch (...) {
        native.remove(temporary);
        throw;
    }
    native.syncFolder(parentFolder(utf8Text(file)));
}

} // namespace tallivant
