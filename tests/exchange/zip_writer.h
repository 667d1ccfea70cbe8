#pragma once

// Builds ZIP archives in memory for the reader's tests: well-formed ones, and ones broken in exactly
// one place (a flag, a size, a signature), so each refusal is shown by a fixture a few bytes long.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace tallivant::test {

inline std::string deflateRaw(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

struct ZipEntry {
    std::string name;
    std::string data; // uncompressed
    std::uint16_t method = 8;
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> declaredSize{};       // the directory's uncompressed size; the real one when none
    std::optional<std::string> stored{};               // the bytes stored, instead of the compressed data
    std::optional<std::uint32_t> declaredCompressed{}; // the directory's compressed size; the real one when none
    std::uint16_t commentLength = 0;                   // claimed by the directory header, not written
};

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct ZipOptions {
    std::optional<std::uint16_t> countedEntries{}; // the end record's entry count
    std::string comment;                           // after the end record
};

inline std::string buildZip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {}) {
    std::string out, directory;
    for (const ZipEntry& e : entries) {
        const std::string data = e.stored ? *e.stored : e.method == 8 ? deflateRaw(e.data) : e.data;
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const std::uint32_t size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, e.flags);
        put16(directory, e.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, e.declaredCompressed.value_or(static_cast<std::uint32_t>(data.size())));
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, 0);
        put16(directory, e.commentLength);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += e.name;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    const std::uint16_t count = options.countedEntries.value_or(static_cast<std::uint16_t>(entries.size()));
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, static_cast<std::uint32_t>(options.comment.size()));
    out += options.comment;
    return out;
}

} // namespace tallivant::test
