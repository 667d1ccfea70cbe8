/*
 * Corrects a finished PDF in memory: the page box, the names of subset fonts, and the text maps
 * that viewers use for copying and searching. Two of the edits overwrite bytes with the same
 * number of bytes, so the offsets in the cross-reference table stay right. tagSubsetFonts inserts
 * bytes instead and has to rewrite the table and the startxref value. It and ideographsForRadicals
 * first find the stream data, so that bytes there are not mistaken for dictionary keys.
 */
#include "pdf_fixups.h"

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace tallivant {

namespace {

// Both texts must have the same length. The exact one is A4 in points: 210 mm * 72 / 25.4 is
// 595.275591.
const QByteArray kRoundedPageBox = "/MediaBox [0 0 595.000000 842.000000]";
const QByteArray kExactPageBox = "/MediaBox [0 0 595.275591 841.889764]";

// The characters that end a name here, such as the slash of the next key or the > that closes the
// dictionary.
bool isNameEnd(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/' || c == '>' || c == '[' || c == '(' || c == '<';
}

// The byte ranges of stream data, which no edit may touch.
std::vector<std::pair<qsizetype, qsizetype>> streamRanges(const QByteArray& pdf) {
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype at = 0;
    while ((at = pdf.indexOf(">>\nstream\n", at)) >= 0) {
        // Ten is the length of the searched text, so the range starts at the first byte of data.
        const qsizetype start = at + 10;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0) break;
        ranges.emplace_back(start, end);
        // Going on from the end of this stream keeps the ranges in file order and apart from each
        // other; ideographsForRadicals relies on that order.
        at = end;
    }
    return ranges;
}

// The start belongs to a range, the end does not.
bool inStream(const std::vector<std::pair<qsizetype, qsizetype>>& ranges, qsizetype at) {
    for (const auto& [start, end] : ranges)
        if (at >= start && at < end) return true;
    return false;
}

// The name that follows `key` at `at` ("/BaseFont /NAME"), with where it starts.
QByteArray nameAfter(const QByteArray& pdf, qsizetype at, qsizetype keyLength, qsizetype& nameStart) {
    // The keys passed in end with the slash, so the name comes back without it, and `nameStart` is
    // where a tag would be inserted.
    nameStart = at + keyLength;
    qsizetype end = nameStart;
    while (end < pdf.size() && !isNameEnd(pdf[end]))
        ++end;
    return pdf.mid(nameStart, end - nameStart);
}

} // namespace

bool exactA4PageBox(QByteArray& pdf) {
    // A replacement of another length would move every later object away from its offset in the
    // table.
    static_assert(sizeof "/MediaBox [0 0 595.000000 842.000000]" == sizeof "/MediaBox [0 0 595.275591 841.889764]");
    // False means that the rounded box does not occur and nothing was changed.
    if (!pdf.contains(kRoundedPageBox)) return false;
    pdf.replace(kRoundedPageBox, kExactPageBox);
    return true;
}

// Gives each /BaseFont the subset tag that its font descriptor already carries. False means that
// the end of the file did not have the expected form; `pdf` is then unchanged.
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
        // A subset tag is six characters and a plus: "ABCDEF+Body" is stored under "Body".
        if (plus == 6) tagged[name.mid(7)] = name;
    }
    // Where each tag goes: before the font's own name.
    std::vector<std::pair<qsizetype, QByteArray>> insertions;
    for (qsizetype at = 0; (at = pdf.indexOf(baseFontKey, at)) >= 0; ++at) {
        if (inStream(streams, at)) continue;
        qsizetype start = 0;
        const QByteArray name = nameAfter(pdf, at, baseFontKey.size(), start);
        auto found = tagged.find(name);
        // Inserts the seven characters "ABCDEF+" in front of "Body". A name that already has its
        // tag is not found in the map and stays as it is. The positions come in file order, which
        // the copying below needs.
        if (found != tagged.end()) insertions.emplace_back(start, found->second.left(7));
    }
    // Nothing to insert counts as success.
    if (insertions.empty()) return true;

    // The cross-reference table at the end: "xref\n0 N\n" and N entries of 20 bytes.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype startxref = pdf.lastIndexOf("\nstartxref\n");
    if (xref < 0 || startxref < xref) return false;
    const qsizetype header = xref + 6;
    const qsizetype headerEnd = pdf.indexOf('\n', header);
    int first = 0;
    int count = 0;
    // Only a table in one section that starts at object 0 is accepted.
    if (headerEnd < 0 || std::sscanf(pdf.mid(header, headerEnd - header).constData(), "%d %d", &first, &count) != 2 ||
        first != 0 || count <= 0)
        return false;
    const qsizetype entries = headerEnd + 1;
    if (entries + static_cast<qsizetype>(count) * 20 > startxref) return false;
    // Every tag has to land before the table, since the table and all after it are copied without
    // looking for insertions.
    for (const auto& insertion : insertions)
        if (insertion.first > xref) return false;

    // Where a byte of the old file ends up in the new one. With 7-byte tags inserted at 300 and
    // 900, offset 500 becomes 507 and 1000 becomes 1014.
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
        // The number in a free entry is not a byte position, so it must not be shifted.
        if (entry[17] == 'f') {
            table += entry;
            continue;
        }
        bool ok = false;
        const qsizetype offset = entry.left(10).toLongLong(&ok);
        if (!ok) return false;
        char line[21];
        std::snprintf(line, sizeof line, "%010lld", static_cast<long long>(shifted(offset)));
        // From byte 10 on, the generation, the type and the line end are kept, so the entry stays
        // 20 bytes long.
        table += QByteArray(line, 10) + entry.mid(10);
    }
    // Eleven is the length of "\nstartxref\n"; the value runs to the end of its line.
    const qsizetype valueStart = startxref + 11;
    const qsizetype valueEnd = pdf.indexOf('\n', valueStart);
    if (valueEnd < 0) return false;

    QByteArray out;
    out.reserve(pdf.size() + static_cast<qsizetype>(insertions.size()) * 7);
    qsizetype copied = 0;
    // Copies the stretch up to each insertion point, then the tag. `copied` is the first old byte
    // not yet written.
    for (const auto& [at, tag] : insertions) {
        out += QByteArrayView(pdf).sliced(copied, at - copied);
        out += tag;
        copied = at;
    }
    out += QByteArrayView(pdf).sliced(copied, entries - copied);
    out += table;
    // The trailer, from the end of the old table up to the startxref value.
    out += QByteArrayView(pdf).sliced(entries + static_cast<qsizetype>(count) * 20,
                                      valueStart - entries - static_cast<qsizetype>(count) * 20);
    // `xref` points at the line end before the keyword, so the keyword itself is one byte further.
    out += QByteArray::number(shifted(xref + 1));
    out += QByteArrayView(pdf).sliced(valueEnd);
    // The first change to `pdf`: every return of false above leaves it as it was.
    pdf = std::move(out);
    return true;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Rewrites the code point written as four hex digits at `at` (a radical) as the ideograph it stands
// for. True when it did.
bool radicalToIdeograph(QByteArray& pdf, qsizetype at) {
    // Needs four bytes at `at`; the callers pass only tokens that hexTokens() marked as four
    // characters long.
    char32_t code = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const int digit = hexValue(pdf[at + i]);
        if (digit < 0) return false;
        code = code * 16 + static_cast<char32_t>(digit);
    }
    // The CJK Radicals Supplement and the Kangxi radicals.
    if (code < 0x2E80 || code > 0x2FDF) return false;
    // Compatibility normalisation turns a radical into its ideograph: 2F00 becomes 4E00. A radical
    // without such a mapping comes back unchanged and is left alone.
    const QString ideograph = QString(QChar(code)).normalized(QString::NormalizationForm_KC);
    if (ideograph.size() != 1 || ideograph[0].unicode() == code) return false;
    char digits[5];
    // One UTF-16 unit always fits four hex digits, so the file keeps its length.
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(ideograph[0].unicode()));
    for (qsizetype i = 0; i < 4; ++i)
        pdf[at + i] = digits[i];
    return true;
}

// The positions of the "<XXXX>" tokens on the line [from, to): each token's first digit, and
// whether it is a four-digit one.
std::vector<std::pair<qsizetype, bool>> hexTokens(const QByteArray& pdf, qsizetype from, qsizetype to) {
    std::vector<std::pair<qsizetype, bool>> tokens;
    for (qsizetype at = from; at < to; ++at) {
        if (pdf[at] != '<') continue;
        const qsizetype close = pdf.indexOf('>', at);
        // A token that does not close on this line ends the search.
        if (close < 0 || close >= to) break;
        // For "<01> <2F00>" the result is 1 with false and 6 with true.
        tokens.emplace_back(at + 1, close - at - 1 == 4);
        at = close;
    }
    return tokens;
}

} // namespace

bool ideographsForRadicals(QByteArray& pdf) {
    // Found once for the whole run: the edits keep the length, so the ranges stay right.
    const auto streams = streamRanges(pdf);
    const QByteArray key = "/ToUnicode ";
    bool changed = false;
    for (qsizetype at = 0; (at = pdf.indexOf(key, at)) >= 0; ++at) {
        if (inStream(streams, at)) continue;
        bool ok = false;
        const qsizetype numberEnd = pdf.indexOf(' ', at + key.size());
        // For "/ToUnicode 12 0 R" this is 12. Anything that is not a positive number is passed
        // over.
        const int object = numberEnd < 0 ? 0 : pdf.mid(at + key.size(), numberEnd - at - key.size()).toInt(&ok);
        if (!ok || object <= 0) continue;
        // The line end in front keeps object 12 from matching "112 0 obj".
        const qsizetype header = pdf.indexOf("\n" + QByteArray::number(object) + " 0 obj\n");
        if (header < 0) continue;
        // The object's stream: the first one after its header.
        const auto stream =
            std::find_if(streams.begin(), streams.end(), [&](const auto& range) { return range.first > header; });
        if (stream == streams.end()) continue;

        // Each line of the map: "<glyph> <code>" between beginbfchar and endbfchar; "<first> <last>
        // [<code> ...]" or "<first> <last> <code>" between beginbfrange and endbfrange, the last form
        // giving consecutive glyphs consecutive codes, so that only a range of one glyph may change.
        enum class Section { none, chars, ranges } section = Section::none;
        for (qsizetype line = stream->first; line < stream->second;) {
            qsizetype end = pdf.indexOf('\n', line);
            // The last line may lack a line end of its own, so it is cut off where the stream
            // ends.
            if (end < 0 || end > stream->second) end = stream->second;
            const QByteArrayView text = QByteArrayView(pdf).sliced(line, end - line);
            if (text.endsWith("beginbfchar"))
                section = Section::chars;
            else if (text.endsWith("beginbfrange"))
                section = Section::ranges;
            else if (text.startsWith("end"))
                section = Section::none;
            else if (section != Section::none) {
                const auto tokens = hexTokens(pdf, line, end);
                if (section == Section::chars && tokens.size() == 2 && tokens[1].second) {
                    // The call stands before `|| changed`: the other way round, it would be
                    // skipped once something had changed.
                    changed = radicalToIdeograph(pdf, tokens[1].first) || changed;
                } else if (section == Section::ranges && tokens.size() >= 3) {
                    const bool list = text.contains('[');
                    // "<0012> <0012> <2F00>" covers one glyph, so its code may become 4E00. In
                    // "<0012> <0014> <2F00>" the next two glyphs count on from the code, and
                    // changing it would give them wrong characters.
                    const bool single = pdf.mid(tokens[0].first, 4) == pdf.mid(tokens[1].first, 4);
                    // The first two tokens are glyphs; the codes start at the third.
                    for (std::size_t i = 2; i < tokens.size(); ++i)
                        if (tokens[i].second && (list || single))
                            changed = radicalToIdeograph(pdf, tokens[i].first) || changed;
                }
            }
            line = end + 1;
        }
    }
    return changed;
}

} // namespace tallivant
