#pragma once

#include "file_system.h"
#include "json.h"

#include <optional>
#include <string>

namespace tallivant {

// The data folder with its named JSON documents. A document "employees.json" lives in the file
// employees.json.json; existing folders rely on those names.
class DocumentFolder {
public:
    static constexpr std::size_t kMaxDocumentBytes = 8 * 1024 * 1024;

    // `folder` replaces the platform's data folder (the command line's --data); without it the
    // folder is the application-support directory followed by the app id.
    DocumentFolder(std::string appId, std::optional<std::string> folder = std::nullopt,
                   FileSystem& fs = nativeFileSystem());

    // ^[a-z0-9][a-z0-9._-]{0,63}$ without "..".
    static bool isValidName(std::string_view name);

    // The folder, resolved and created on first use.
    const std::string& path();
    std::string filePath(std::string_view name);

    // Never fails: a missing, over-large, unreadable or non-UTF-8 document gives nothing.
    std::optional<std::string> readText(std::string_view name);
    // Nothing for an absent, empty or non-JSON document.
    std::optional<Json> readJson(std::string_view name);
    // Replaces the document whole: a temporary file, flushed, renamed over the old one, then the
    // folder flushed. On any failure the previous document stays and the error is thrown.
    void writeText(std::string_view name, std::string_view text);

    // Removes temporary files that an interrupted write left behind. Never fails.
    void removeStaleTemporaries();
    // Throws UserError when the folder cannot be used (not a folder, no access).
    void checkAccessible();

    FileSystem& fileSystem() { return m_fs; }

private:
    std::string m_appId;
    std::optional<std::string> m_given;
    std::optional<std::string> m_resolved;
    FileSystem& m_fs;

    static void checkName(std::string_view name);
};

} // namespace tallivant
