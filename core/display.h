#pragma once

namespace tallivant {

// Whether the session has a display that graphical code could open: on X11 or Wayland, DISPLAY or
// WAYLAND_DISPLAY is set; a Windows session always has one. Tools that draw without a window (the
// PDF commands) use it to pick Qt's offscreen platform on a machine without a screen. Defined per
// OS in the platform library.
bool hasDisplay();

} // namespace tallivant
