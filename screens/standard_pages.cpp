#include "standard_pages.h"

namespace tallivant::screens {

PageFactory standardPages() {
    PageFactory pages;
    // The record pages, the report page and the section screens join here as they are written;
    // until then the shell shows its placeholders and opens nothing for a record.
    return pages;
}

} // namespace tallivant::screens
