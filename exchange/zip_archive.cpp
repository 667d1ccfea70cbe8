/*
 * Opens the ZIP container of a workbook held in memory and unpacks its entries on request. The
 * constructor finds the end record, walks the central directory and fills m_entries under
 * normalised names; readEntry looks a name up the same way, follows the noted offset and inflates
 * the data. Sizes are limited twice, first as the directory declares them and again as bytes
 * really come out, since the two may differ.
 */
#include "zip_archive.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/translate.h"
#include "xlsx_reader.h"

#include <algorithm>
#include <zlib.h>

namespace tallivant {

namespace {

const char* const kTruncated = uiText("The XLSX archive is truncated.");
const char* const kEntryTooLarge = uiText("An XLSX archive entry expands beyond the safe limit.");

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kEndSearchBytes = 65557; // the end record plus the longest comment
constexpr std::size_t kDirectoryHeaderBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;

// Releases zlib's state on every way out of inflateRaw, including its throws. open is set only
// once the stream has been initialised.
struct InflateStream {
    z_stream zs{};
    bool open = false;
    ~InflateStream() {
        if (open) inflateEnd(&zs);
    }
};

} // namespace

// Returns nothing for damaged or cut-short data and throws when the output exceeds cap. expected
// only sizes the first buffer, so a wrong value costs time, not correctness.
std::optional<std::string> inflateRaw(std::string_view data, std::size_t cap, std::size_t expected) {
    InflateStream s;
    if (inflateInit2(&s.zs, -15) != Z_OK) return std::nullopt;
    s.open = true;
    s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.zs.avail_in = static_cast<uInt>(data.size());

    // One byte past the cap tells a part of exactly the cap from one that goes beyond it.
    const std::size_t limit = cap + 1;
    std::string out;
    // Starts with at least 64 KiB, so a declared size of 0 still leaves room to work, and never
    // with more than the limit.
    out.resize(std::min(limit, std::max<std::size_t>(expected, 64 * 1024)));
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= limit) throw ImportError(kEntryTooLarge);
            out.resize(std::min(limit, out.size() * 2));
        }
        // zlib counts the room in a 32-bit field, so one call is offered 1 GiB at most.
        const std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
        s.zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        s.zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        produced += room - s.zs.avail_out;
        if (produced > cap) throw ImportError(kEntryTooLarge);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // Out of room: grow and go on. Out of input before the final block: the part is cut short.
        if (rc == Z_BUF_ERROR && s.zs.avail_out == 0) continue;
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}

std::uint16_t XlsxArchive::u16(std::uint64_t at) const {
    if (at + 2 > m_bytes.size()) throw ImportError(kTruncated);
    // The step through unsigned char matters: a signed char of 0x80 or more would fill the high
    // bits with ones.
    auto b = [&](std::uint64_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(m_bytes[i])); };
    return static_cast<std::uint16_t>(b(at) | (b(at + 1) << 8));
}

std::uint32_t XlsxArchive::u32(std::uint64_t at) const {
    if (at + 4 > m_bytes.size()) throw ImportError(kTruncated);
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
}

XlsxArchive::XlsxArchive(std::string_view bytes)
    : m_bytes(bytes) {
    const std::uint64_t length = bytes.size();
    std::optional<std::uint64_t> end;
    if (length >= kEndRecordBytes) {
        const std::uint64_t last = length - kEndRecordBytes;
        const std::uint64_t first = length > kEndSearchBytes ? length - kEndSearchBytes : 0;
        // Searches backwards because a comment may follow the end record. The test runs before the
        // decrement, so first itself is still visited and the counter stays correct when first is
        // 0.
        for (std::uint64_t at = last + 1; at-- > first;) {
            if (bytes[at] == 'P' && u32(at) == kEndSignature) {
                end = at;
                break;
            }
        }
    }
    if (!end) throw ImportError("This XLSX file is not a valid ZIP-based workbook.");

    const std::size_t count = u16(*end + 10);
    if (count > kMaxEntries) throw ImportError("This XLSX workbook contains too many archive entries.");
    std::uint64_t at = u32(*end + 16);
    std::uint64_t declared = 0;
    std::size_t read = 0;
    for (; read < count; ++read) {
        // Leaving early keeps read below count, which is reported as truncation after the loop.
        if (at + kDirectoryHeaderBytes > length) break;
        if (u32(at) != kDirectorySignature) throw ImportError("The XLSX archive directory is damaged.");
        Entry entry;
        entry.flags = u16(at + 8);
        entry.method = u16(at + 10);
        entry.compressedSize = u32(at + 20);
        const std::uint64_t size = u32(at + 24);
        if (size > kMaxEntryBytes) throw ImportError(kEntryTooLarge);
        entry.declaredSize = size;
        declared += size;
        if (declared > kMaxTotalBytes) throw ImportError("This XLSX workbook expands beyond the safe limit.");
        const std::uint64_t nameLength = u16(at + 28);
        // A record is 46 bytes plus name, extra field and comment: a 19-byte name with neither of
        // the others puts the next record 65 bytes on.
        const std::uint64_t next = at + kDirectoryHeaderBytes + nameLength + u16(at + 30) + u16(at + 32);
        entry.localOffset = u32(at + 42);
        if (next > length) throw ImportError("The XLSX archive directory is truncated.");
        std::string name = normalisePath(repairUtf8(bytes.substr(at + kDirectoryHeaderBytes, nameLength)));
        // When two records normalise to the same name, the later one wins.
        m_entries.insert_or_assign(std::move(name), entry);
        at = next;
    }
    if (read < count) throw ImportError(kTruncated);
}

bool XlsxArchive::contains(std::string_view name) const {
    return m_entries.count(normalisePath(name)) > 0;
}

// A missing entry gives an empty result; an entry that is there but cannot be read throws.
std::optional<std::string> XlsxArchive::readEntry(std::string_view name) {
    auto found = m_entries.find(normalisePath(name));
    if (found == m_entries.end()) return std::nullopt;
    const Entry& entry = found->second;
    if (entry.flags & 1) throw ImportError("Password-protected XLSX files are not supported.");
    const std::uint64_t local = entry.localOffset;
    if (u32(local) != kLocalSignature) throw ImportError("The XLSX archive contains a damaged file entry.");
    // The lengths come from the local header, whose extra field may differ from the directory's.
    // The compressed size is the directory's, since a local header may leave it at zero.
    const std::uint64_t start = local + kLocalHeaderBytes + u16(local + 26) + u16(local + 28);
    if (start + entry.compressedSize > m_bytes.size()) throw ImportError("The XLSX archive entry is truncated.");
    const std::string_view data = m_bytes.substr(start, entry.compressedSize);

    std::string out;
    if (entry.method == 0) {
        out.assign(data);
    } else if (entry.method == 8) {
        // The cap holds for the real output, even if the directory declared less.
        std::optional<std::string> inflated = inflateRaw(data, kMaxEntryBytes, entry.declaredSize);
        if (!inflated) throw ImportError("The XLSX file contains a damaged part.");
        out = std::move(*inflated);
    } else {
        throw ImportError("This XLSX file uses an unsupported ZIP compression method.");
    }
    // The total runs across calls, so reading the same entry twice counts twice.
    m_produced += out.size();
    if (m_produced > kMaxTotalBytes) throw ImportError("This XLSX file is too large to open safely.");
    return out;
}

std::string XlsxArchive::requireEntry(std::string_view name) {
    std::optional<std::string> entry = readEntry(name);
    if (!entry) throw ImportError("The XLSX file is missing {part}.", {{"part", std::string(name)}});
    return std::move(*entry);
}

} // namespace tallivant
