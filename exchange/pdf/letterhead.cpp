/*
 * Picks the four business details out of the store's settings and hands them back as text copies.
 */
#include "letterhead.h"

#include "core/record_store.h"

namespace tallivant {

Letterhead readLetterhead(const RecordStore& store) {
    const RecordMap& settings = store.settings();
    return {entryText(settings, "business"), entryText(settings, "address"), entryText(settings, "phone"),
            entryText(settings, "footer")};
}

} // namespace tallivant
