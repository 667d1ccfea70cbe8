#include "pdf_fixups.h"

#include <QByteArrayView>
#include <cstdio>
#include <map>
#include <vector>

namespace tallivant {

namespace {

const QByteArray kRoundedPageBox = "/MediaBox [0 0 595.000000 842.000000]";
const QByteArray kExactPageBox = "/MediaBox [0 0 595.275591 841.889764]";

bool isNameEnd(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/' || c == '>' || c == '[' || c == '(' || c == '<';
}

// The byte ranges of stream data, which no edit may touch.
std::vector<std::pair<qsizetype, qsizetype>> streamRanges(const QByteArray& pdf) {
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype at = 0;
    while ((at = pdf.indexOf(">>\nstream\n", at)) >= 0) {
        const qsizetype start = at + 10;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0) break;
        ranges.emplace_back(start, end);
        at = end;
    }
    return ranges;
}

bool inStream(const std::vector<std::pair<qsizetype, qsizetype>>& ranges, qsizetype at) {
    for (const auto& [start, end] : ranges)
        if (at >= start && at < end) return true;
    return false;
}

// The name that follows `key` at `at` ("/BaseFont /NAME"), with where it starts.
QByteArray nameAfter(const QByteArray& pdf, qsizetype at, qsizetype keyLength, qsizetype& nameStart) {
    nameStart = at + keyLength;
    qsizetype end = nameStart;
    while (end < pdf.size() && !isNameEnd(pdf[end]))
        ++end;
    return pdf.mid(nameStart, end - nameStart);
}

} // namespace

bool exactA4PageBox(QByteArray& pdf) {
    static_assert(sizeof "/MediaBox [0 0 595.000000 842.000000]" == sizeof "/MediaBox [0 0 595.275591 841.889764]");
    if (!pdf.contains(kRoundedPageBox)) return false;
    pdf.replace(kRoundedPageBox, kExactPageBox);
    return true;
}

bool tagSubsetFonts(QByteArray& pdf) {
    const auto streams = streamRanges(pdf);
    const QByteArray fontNameKey = "/FontName /";
    const QByteArray baseFontKey = "/BaseFont /";

    // Font name → its tagged subset name, from the descriptors.
    std::map<QByteArray, QByteArray> tagged;
    for (qsizetype at = 0; (at = pdf.indexOf(fontNameKey, at)) >= 0; ++at) {
        if (inStream(streams, at)) continue;
        qsizetype start = 0;
        const QByteArray name = nameAfter(pdf, at, fontNameKey.size(), start);
        const qsizetype plus = name.indexOf('+');
        if (plus == 6) tagged[name.mid(7)] = name;
    }
    // Where each tag goes: before the font's own name.
    std::vector<std::pair<qsizetype, QByteArray>> insertions;
    for (qsizetype at = 0; (at = pdf.indexOf(baseFontKey, at)) >= 0; ++at) {
        if (inStream(streams, at)) continue;
        qsizetype start = 0;
        const QByteArray name = nameAfter(pdf, at, baseFontKey.size(), start);
        auto found = tagged.find(name);
        if (found != tagged.end()) insertions.emplace_back(start, found->second.left(7));
    }
    if (insertions.empty()) return true;

    // The cross-reference table at the end: "xref\n0 N\n" and N entries of 20 bytes.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype startxref = pdf.lastIndexOf("\nstartxref\n");
    if (xref < 0 || startxref < xref) return false;
    const qsizetype header = xref + 6;
    const qsizetype headerEnd = pdf.indexOf('\n', header);
    int first = 0;
    int count = 0;
    if (headerEnd < 0 || std::sscanf(pdf.mid(header, headerEnd - header).constData(), "%d %d", &first, &count) != 2 ||
        first != 0 || count <= 0)
        return false;
    const qsizetype entries = headerEnd + 1;
    if (entries + static_cast<qsizetype>(count) * 20 > startxref) return false;
    for (const auto& insertion : insertions)
        if (insertion.first > xref) return false;

    auto shifted = [&](qsizetype offset) {
        qsizetype moved = offset;
        for (const auto& insertion : insertions)
            if (insertion.first <= offset) moved += insertion.second.size();
        return moved;
    };
    QByteArray table;
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = pdf.mid(entries + static_cast<qsizetype>(i) * 20, 20);
        if (entry.size() != 20 || (entry[17] != 'n' && entry[17] != 'f')) return false;
        if (entry[17] == 'f') {
            table += entry;
            continue;
        }
        bool ok = false;
        const qsizetype offset = entry.left(10).toLongLong(&ok);
        if (!ok) return false;
        char line[21];
        std::snprintf(line, sizeof line, "%010lld", static_cast<long long>(shifted(offset)));
        table += QByteArray(line, 10) + entry.mid(10);
    }
    const qsizetype valueStart = startxref + 11;
    const qsizetype valueEnd = pdf.indexOf('\n', valueStart);
    if (valueEnd < 0) return false;

    QByteArray out;
    out.reserve(pdf.size() + static_cast<qsizetype>(insertions.size()) * 7);
    qsizetype copied = 0;
    for (const auto& [at, tag] : insertions) {
        out += QByteArrayView(pdf).sliced(copied, at - copied);
        out += tag;
        copied = at;
    }
    out += QByteArrayView(pdf).sliced(copied, entries - copied);
    out += table;
    out += QByteArrayView(pdf).sliced(entries + static_cast<qsizetype>(count) * 20,
                                      valueStart - entries - static_cast<qsizetype>(count) * 20);
    out += QByteArray::number(shifted(xref + 1));
    out += QByteArrayView(pdf).sliced(valueEnd);
    pdf = std::move(out);
    return true;
}

} // namespace tallivant
