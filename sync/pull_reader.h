#pragma once

#include "core/json.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tallivant::sync {

// A pull answer read as it arrives: each element of its "items" array is handed on as soon as it
// is complete and then let go, so that a device holds one item at a time, never the whole page.
// The answer's other members ("seq", "more", "verifier") are kept and given by finish().
//
// Wherever the pieces are cut, the items and the members are those parseJson would read from the
// whole text; anything that is not one JSON object throws SyncError.
class PullReader {
public:
    using ItemCallback = std::function<void(const Json& item)>;
    // `maxPiece`: the most one item, or all other members together, may take.
    PullReader(ItemCallback onItem, std::size_t maxPiece);

    void feed(std::string_view bytes);
    // After the last piece: the members other than the streamed "items", as one object.
    Json finish();
    bool sawItems() const { return m_sawItems; }

private:
    enum class Phase { before, members, items, done };
    ItemCallback m_onItem;
    std::size_t m_maxPiece;
    Phase m_phase = Phase::before;
    int m_depth = 0; // of arrays and objects, the answer's own object being 1
    bool m_inString = false;
    bool m_escape = false;
    bool m_sawItems = false;
    std::string m_rest;             // the answer as read, with "items" emptied
    std::size_t m_memberStart = 0;  // where in m_rest the member being read begins
    std::string m_item;             // the item being read
    std::size_t m_itemsInArray = 0; // items of the array being read

    bool startsItems() const;
    void endItem(bool closing);
    void grow(std::string& piece, char c);
    // True when `c` is part of a string being read (its closing quote included), keeping track of
    // escapes and of where the string ends.
    bool withinString(char c);
};

} // namespace tallivant::sync
