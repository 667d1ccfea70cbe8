#pragma once

// The resource paths of the fonts compiled into the program. Register them with
// QFontDatabase::addApplicationFont before drawing.
namespace tallivant::fonts {

extern const char* const kPublicSansRegular;
extern const char* const kPublicSansBold;
extern const char* const kMaterialIconsOutlined;
extern const char* const kNotoNaskhArabicRegular;

} // namespace tallivant::fonts
