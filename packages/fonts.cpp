/*
 * Defines the font paths as Qt resource names (":/"); the included header's extern declarations
 * give these const pointers the external linkage other files need.
 */
#include "packages/fonts.h"

namespace tallivant::fonts {

const char* const kPublicSansRegular = ":/packages/quorbel_core/fonts/PublicSans-Regular.ttf";
const char* const kPublicSansBold = ":/packages/quorbel_core/fonts/PublicSans-Bold.ttf";
const char* const kMaterialIconsOutlined = ":/packages/quorbel_core/fonts/MaterialIconsOutlined-Regular.ttf";
const char* const kNotoNaskhArabicRegular = ":/packages/quorbel_records/fonts/NotoNaskhArabic-Regular.ttf";

} // namespace tallivant::fonts
