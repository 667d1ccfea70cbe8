#pragma once

#include "core/secure_store.h"

#include <string>
#include <string_view>

namespace tallivant::sync {

// ^[A-Za-z0-9_-]{22,64}$
bool isValidDeviceId(std::string_view id);

// This installation's identity as the sync service knows it: the stored one when it is valid,
// otherwise a new 32-character one, stored first. Calls that overlap make one identity between
// them. Throws SecureStoreError when a new identity cannot be stored.
std::string deviceId(SecureStore& store);

} // namespace tallivant::sync
