/*
 * Splits a JSON answer arriving in pieces into streamed array elements and a small remainder.
 * feed() moves through the phases byte by byte, keeping depth and string state between calls, so a
 * cut may fall anywhere, even inside an escape. Elements gather in m_item and go to the callback
 * during feed(); everything else gathers in m_rest, which finish() parses once the outer object
 * has closed.
 */
#include "pull_reader.h"

#include "core/errors.h"
#include "encrypted_sync_engine.h"

namespace tallivant::sync {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

PullReader::PullReader(ItemCallback onItem, std::size_t maxPiece)
    : m_onItem(std::move(onItem))
    , m_maxPiece(maxPiece) {}

void PullReader::grow(std::string& piece, char c) {
    // Tested before appending, so a piece may hold exactly m_maxPiece bytes; one more throws.
    if (piece.size() >= m_maxPiece) throw SyncError(message::kIncomplete);
    piece += c;
}

// The member being read is "items" (written plainly, as the service writes it) and its value is
// opening: its elements are streamed, and the kept text holds an empty array in their place.
bool PullReader::withinString(char c) {
    if (!m_inString) return false;
    // The character after a backslash is passed over, so an escaped quote does not end the string.
    if (m_escape)
        m_escape = false;
    else if (c == '\\')
        m_escape = true;
    else if (c == '"')
        m_inString = false;
    return true;
}

bool PullReader::startsItems() const {
    std::string name;
    // Whitespace is dropped, so "items" : compares as "items":. A name spelled with escapes does
    // not match; its array stays in m_rest and the sync run takes those items after finish().
    for (std::size_t i = m_memberStart; i < m_rest.size(); ++i)
        if (!isSpace(m_rest[i])) name += m_rest[i];
    return name == "\"items\":";
}

void PullReader::endItem(bool closing) {
    std::size_t first = 0;
    while (first < m_item.size() && isSpace(m_item[first]))
        ++first;
    if (first == m_item.size()) {
        // Only "[]" may hold nothing: "[,", "[1,]" are not JSON.
        if (!closing || m_itemsInArray > 0) throw SyncError(message::kNotService);
        m_item.clear();
        return;
    }
    std::optional<Json> item = parseJson(m_item);
    m_item.clear();
    m_item.shrink_to_fit(); // a large item's room goes back at once
    if (!item) throw SyncError(message::kNotService);
    ++m_itemsInArray;
    m_onItem(*item);
}

void PullReader::feed(std::string_view bytes) {
    for (const char c : bytes) {
        switch (m_phase) {
        case Phase::before:
            if (isSpace(c)) continue;
            if (c != '{') throw SyncError(message::kNotService);
            m_rest += c;
            m_memberStart = m_rest.size();
            m_depth = 1;
            m_phase = Phase::members;
            continue;
        case Phase::done:
            if (isSpace(c)) continue;
            throw SyncError(message::kNotService); // more after the object
        case Phase::members:
            if (withinString(c)) {
                grow(m_rest, c);
                continue;
            }
            if (c == '"') {
                m_inString = true;
            } else if (c == '[' && m_depth == 1 && startsItems()) {
                m_rest += "[]";
                m_sawItems = true;
                m_itemsInArray = 0;
                m_depth = 2;
                m_phase = Phase::items;
                continue;
            } else if (c == '{' || c == '[') {
                ++m_depth;
            } else if (c == '}' || c == ']') {
                // Either closer lowers the depth; a mismatched pair such as {] is left for
                // parseJson to refuse in finish().
                if (--m_depth == 0) m_phase = Phase::done;
            } else if (c == ',' && m_depth == 1) {
                grow(m_rest, c);
                m_memberStart = m_rest.size();
                continue;
            }
            grow(m_rest, c);
            continue;
        case Phase::items:
            if (withinString(c)) {
                grow(m_item, c);
                continue;
            }
            // Only separators at the array's own level end an element: in [{"a":[1,2]},3] the
            // inner comma is at depth 4 and stays in the item, while the one after } is at depth
            // 2.
            if (m_depth == 2 && (c == ',' || c == ']')) {
                endItem(c == ']');
                if (c == ']') {
                    m_depth = 1;
                    m_phase = Phase::members;
                }
                continue;
            }
            if (c == '"')
                m_inString = true;
            else if (c == '{' || c == '[')
                ++m_depth;
            else if (c == '}' || c == ']')
                --m_depth;
            grow(m_item, c);
            continue;
        }
    }
}

Json PullReader::finish() {
    // An answer cut short is refused here, but items already handed on are not taken back.
    if (m_phase != Phase::done) throw SyncError(message::kNotService);
    std::optional<Json> rest = parseJson(m_rest);
    if (!rest || !rest->isObject()) throw SyncError(message::kNotService);
    return std::move(*rest);
}

} // namespace tallivant::sync
