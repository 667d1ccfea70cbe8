#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallivant {

// The ZIP container of an XLSX workbook, read from memory with every size bounded: the directory is
// read once, entries are inflated on demand into a capped buffer, and the bytes produced by all
// entries together are capped too. Every failure is an ImportError with the user's message.
class XlsxArchive {
public:
    static constexpr std::size_t kMaxEntries = 4096;
    static constexpr std::uint64_t kMaxEntryBytes = 32u * 1024 * 1024;
    static constexpr std::uint64_t kMaxTotalBytes = 64u * 1024 * 1024;

    // Reads the directory (openArchive). `bytes` must outlive the archive.
    explicit XlsxArchive(std::string_view bytes);

    // The entry's bytes, or nothing when the archive has no entry of that (normalised) name.
    std::optional<std::string> readEntry(std::string_view name);
    // As readEntry, but a missing entry is refused: "The XLSX file is missing NAME."
    std::string requireEntry(std::string_view name);
    bool contains(std::string_view name) const;

private:
    struct Entry {
        std::uint64_t compressedSize = 0;
        std::uint64_t declaredSize = 0;
        std::uint16_t flags = 0;
        std::uint64_t localOffset = 0;
        std::uint16_t method = 0;
    };
    std::string_view m_bytes;
    std::unordered_map<std::string, Entry> m_entries;
    std::uint64_t m_produced = 0;

    std::uint16_t u16(std::uint64_t at) const;
    std::uint32_t u32(std::uint64_t at) const;
};

// Decodes a raw DEFLATE stream (no zlib header), refusing to produce more than `cap` bytes. Gives
// nothing when the stream is damaged; throws ImportError when the output passes the cap.
std::optional<std::string> inflateRaw(std::string_view data, std::size_t cap, std::size_t expected = 0);

} // namespace tallivant
