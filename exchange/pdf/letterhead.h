#pragma once

#include <string>

namespace tallivant {

class RecordStore;

// The business details printed on every page, as the settings hold them (not trimmed).
struct Letterhead {
    std::string business;
    std::string address;
    std::string phone;
    std::string footer;
};

// Read afresh for each document, so a changed setting shows on the next print; a missing setting
// reads as empty.
Letterhead readLetterhead(const RecordStore& store);

} // namespace tallivant
