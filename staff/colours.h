#pragma once

#include "core/schema.h"

namespace tallivant::staff {

// The colours of badges and highlighted figures.
inline constexpr Colour kGreen{0x4CAF50};
inline constexpr Colour kOrange{0xFF9800};
inline constexpr Colour kRed{0xF44336};
inline constexpr Colour kGrey{0x9E9E9E};
inline constexpr Colour kBlue{0x2196F3};

} // namespace tallivant::staff
