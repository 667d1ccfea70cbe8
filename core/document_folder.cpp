#include "document_folder.h"

#include "errors.h"

#include <stdexcept>

namespace tallivant {

DocumentFolder::DocumentFolder(std::string appId, std::optional<std::string> folder, FileSystem& fs)
    : m_appId(std::move(appId))
    , m_given(std::move(folder))
    , m_fs(fs) {
    checkName(m_appId);
}

bool DocumentFolder::isValidName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    auto allowedFirst = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!allowedFirst(name[0])) return false;
    for (char c : name.substr(1))
        if (!allowedFirst(c) && c != '.' && c != '_' && c != '-') return false;
    return name.find("..") == std::string_view::npos;
}

void DocumentFolder::checkName(std::string_view name) {
    if (!isValidName(name)) throw std::invalid_argument("Invalid argument (name): \"" + std::string(name) + "\"");
}

const std::string& DocumentFolder::path() {
    if (!m_resolved) {
        std::string folder;
        if (m_given) {
            folder = *m_given;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
        } else {
            auto base = appSupportDirectory();
            if (!base) throw StateError("Unable to get application support directory");
            folder = *base + "/" + m_appId;
        }
        m_fs.createFolders(folder);
        m_resolved = std::move(folder);
    }
    return *m_resolved;
}

std::string DocumentFolder::filePath(std::string_view name) {
    checkName(name);
    return path() + "/" + std::string(name) + ".json";
}

std::optional<std::string> DocumentFolder::readText(std::string_view name) {
    checkName(name);
    std::string file;
    try {
        file = filePath(name);
    } catch (const std::exception&) {
        return std::nullopt; // no usable folder: the document is simply absent
    }
    auto bytes = m_fs.readFile(file, kMaxDocumentBytes);
    if (!bytes || !isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::optional<Json> DocumentFolder::readJson(std::string_view name) {
    auto text = readText(name);
    if (!text || text->empty()) return std::nullopt;
    return parseJson(*text);
}

void DocumentFolder::writeText(std::string_view name, std::string_view text) {
    if (text.size() > kMaxDocumentBytes) throw StateError("document too large");
    replaceFile(m_fs, filePath(name), text);
}

void DocumentFolder::removeStaleTemporaries() {
    // Housekeeping only: a folder that cannot be used must not stop the documents from loading
    // (they then count as absent); writing is where that problem gets reported.
    std::string folder;
    try {
        folder = path();
    } catch (const std::exception&) {
        return;
    }
    for (const std::string& entry : m_fs.listFolder(folder)) {
        constexpr std::string_view kSuffix = ".json.tmp";
        if (entry.size() <= kSuffix.size() ||
            entry.compare(entry.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        if (isValidName(std::string_view(entry).substr(0, entry.size() - kSuffix.size())))
            m_fs.remove(folder + "/" + entry);
    }
}

void DocumentFolder::checkAccessible() {
    std::string folder;
    try {
        folder = path();
    } catch (const std::exception& e) {
        throw UserError(std::string("The data folder cannot be used: ") + e.what());
    }
    if (auto problem = m_fs.checkFolder(folder))
        throw UserError("The data folder " + folder + " cannot be used: " + *problem);
}

} // namespace tallivant
