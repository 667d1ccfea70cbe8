#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tallivant::sync {

inline constexpr std::chrono::seconds kRequestTimeout{30};

struct SyncAnswer {
    long status = 0;
    std::string body; // UTF-8, whatever character set the answer declared
};

// How the engine reaches the sync service: one POST of a JSON body. A request that cannot be sent,
// breaks off or gets no answer in time throws SyncError("No connection. Sync will try again later.");
// any answer, whatever its status, is given back.
class SyncTransport {
public:
    using BodySink = std::function<void(std::string_view bytes)>;
    virtual ~SyncTransport() = default;
    virtual SyncAnswer post(const std::string& url, const std::string& body) = 0;
    // As post, but the body of a 200 answer goes to `sink` piece by piece as it arrives, and the
    // answer given back holds none of it; any other answer comes back whole. What `sink` throws
    // ends the request and is thrown on. This default hands the whole body over in one piece.
    virtual SyncAnswer postStreaming(const std::string& url, const std::string& body, const BodySink& sink);
};

// True for a host name that means this computer: localhost, 127.x.x.x written as four numbers, [::1].
bool isLoopbackHost(std::string_view host);

// libcurl's one-time start, before the first handle of the process; safe from any thread.
void curlGlobalInit();

// The service's base address ending in "/api/sync/" for what the user typed: "https://host",
// "https://host/api/sync" and "https://host/api/sync/" all give "https://host/api/sync/". Plain
// http is taken only for this computer (localhost, 127.x.x.x, ::1), since the account key travels
// in every request. Throws SyncError for anything else.
std::string serviceBase(std::string_view address);

// libcurl, certificates checked, no redirects, http and https only. `timeout` bounds each request
// from connecting to the last byte.
class CurlTransport : public SyncTransport {
public:
    explicit CurlTransport(std::chrono::milliseconds timeout = kRequestTimeout);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;
    SyncAnswer post(const std::string& url, const std::string& body) override;
    SyncAnswer postStreaming(const std::string& url, const std::string& body, const BodySink& sink) override;

private:
    SyncAnswer perform(const std::string& url, const std::string& body, const BodySink* sink);
    void* m_curl; // CURL*, kept for its TLS session cache (every request has its own connection)
    std::chrono::milliseconds m_timeout;
};

// Turns a body in the declared character set into UTF-8 (ISO-8859-1 and its aliases; everything
// else is taken as UTF-8).
std::string bodyAsUtf8(std::string body, std::string_view contentType);

} // namespace tallivant::sync
