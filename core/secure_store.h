#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tallivant {

// A small value store the operating system protects for the current user (the Secret Service on
// Linux, a DPAPI-protected file on Windows). Keys look like "qb.device.v1". Safe to call from any
// one thread at a time per store; the platform's own store may be called from several.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // Any error of the store gives nothing.
    virtual std::optional<std::string> readSecure(const std::string& key) = 0;
    // Replace the value; throws SecureStoreError when the store cannot be reached or written.
    virtual void writeSecure(const std::string& key, const std::string& value) = 0;
    // A missing entry is no error; throws SecureStoreError when the store cannot be reached.
    virtual void deleteSecure(const std::string& key) = 0;
};

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system's store; defined by the platform library.
std::unique_ptr<SecureStore> systemSecureStore();

} // namespace tallivant
