#include "device_identity.h"

#include "crypto.h"

#include <mutex>

namespace tallivant::sync {

namespace {

const std::string kDeviceEntry = "qb.device.v1";

// Two callers that both find no identity would each make and store one, and one of them would
// then talk to the service under an identity nobody keeps. Holding this across read and write
// lets the second find what the first stored.
std::mutex& identityMutex() {
    static std::mutex m;
    return m;
}

} // namespace

bool isValidDeviceId(std::string_view id) {
    if (id.size() < 22 || id.size() > 64) return false;
    for (char c : id) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string deviceId(SecureStore& store) {
    std::lock_guard lock(identityMutex());
    if (std::optional<std::string> stored = store.readSecure(kDeviceEntry); stored && isValidDeviceId(*stored))
        return *stored;
    const std::string id = base64UrlEncode(randomBytes(24));
    store.writeSecure(kDeviceEntry, id);
    return id;
}

} // namespace tallivant::sync
