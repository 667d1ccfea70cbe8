#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

// A name that every file system we save to accepts, Windows' included: the characters a file
// name cannot hold (/ \ : * ? " < > | and control characters) become "-", leading and trailing
// spaces and trailing dots go, a device name Windows reserves (CON, NUL, COM1, …) gets "_" in front,
// and an overlong name is cut at a character boundary. Empty stays "document".
std::string safeFileStem(std::string_view stem);

// The files a batch saves into `folder`: each stem made safe, ".pdf" added, and a stem that two
// documents share numbered (" (2)") so that one never replaces the other.
std::vector<std::string> batchFileNames(const std::vector<std::string>& stems);

// Refuses, with a message naming the folder, a folder that does not exist or that a file cannot be
// created in; found out by creating and removing a file of its own, before anything else is written.
void checkWritableFolder(const std::string& folder);

// The names of `names` that already exist in `folder`.
std::vector<std::string> existingFiles(const std::string& folder, const std::vector<std::string>& names);

// `folder` and `name` joined by the platform's separator, as UTF-8.
std::string pathInFolder(const std::string& folder, const std::string& name);

} // namespace tallivant
