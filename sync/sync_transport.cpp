#include "sync_transport.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/translate.h"

#include <algorithm>
#include <curl/curl.h>
#include <exception>
#include <mutex>

namespace tallivant::sync {

namespace {

const char* const kNoConnection = uiText("No connection. Sync will try again later.");
// The most an answer kept whole may hold (a pull's body is read as it arrives instead, an item at a
// time). Other answers are small; the cap keeps what a broken or hostile service can make a device
// hold (the body, then its parsed form) bounded.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

// Where an answer's body goes: kept whole, or, for a 200 answer in UTF-8 when a sink is given,
// handed on as it arrives.
struct Receiver {
    CURL* curl = nullptr;
    std::string* body = nullptr;
    const SyncTransport::BodySink* sink = nullptr;
    bool decided = false;
    bool streaming = false;
    std::exception_ptr failure; // what the sink threw, for after curl has let go
};

bool declaresLatin1(std::string_view contentType) {
    return bodyAsUtf8(std::string("\xE9"), contentType) != "\xE9";
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Receiver*>(user);
    const std::size_t n = size * count;
    if (!r->decided) {
        r->decided = true;
        long status = 0;
        curl_easy_getinfo(r->curl, CURLINFO_RESPONSE_CODE, &status);
        const char* type = nullptr;
        curl_easy_getinfo(r->curl, CURLINFO_CONTENT_TYPE, &type);
        r->streaming = r->sink && status == 200 && !declaresLatin1(type ? type : "");
    }
    if (r->streaming) {
        // No exception may cross curl's frames: it is kept and the transfer ends.
        try {
            (*r->sink)(std::string_view(data, n));
        } catch (...) {
            r->failure = std::current_exception();
            return 0;
        }
        return n;
    }
    if (r->body->size() + n > kMaxAnswerBytes) return 0; // curl then fails the transfer
    r->body->append(data, n);
    return n;
}

} // namespace

bool isLoopbackHost(std::string_view host) {
    const std::string h = lowerText(host);
    if (h == "localhost" || h == "[::1]") return true;
    // 127.0.0.0/8 written as four decimal parts.
    if (h.rfind("127.", 0) != 0) return false;
    int parts = 2, digits = 0; // "127" and the part being read
    for (std::size_t i = 4; i < h.size(); ++i) {
        if (h[i] == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (h[i] >= '0' && h[i] <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4 && digits > 0;
}

void curlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string serviceBase(std::string_view address) {
    const std::string text(trim(address));
    const std::string lower = lowerText(text);
    const bool https = lower.rfind("https://", 0) == 0;
    const bool http = lower.rfind("http://", 0) == 0;
    if (!https && !http) throw SyncError("Enter the sync service's address, starting with https://.");
    const std::size_t hostStart = https ? 8 : 7;
    std::size_t hostEnd = text.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = text.size();
    std::string authority = text.substr(hostStart, hostEnd - hostStart);
    if (authority.empty() || authority.find('@') != std::string::npos ||
        text.find_first_of("?# \t\r\n") != std::string::npos)
        throw SyncError("Enter the sync service's address, starting with https://.");
    // The host without its port.
    std::string host = authority;
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) throw SyncError("Enter the sync service's address, starting with https://.");
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (http && !isLoopbackHost(host))
        throw SyncError("The sync service's address must start with https://. Plain http:// works only for this "
                        "computer.");
    std::string path = text.substr(hostEnd);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const std::string suffix = "/api/sync";
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        path += suffix;
    return text.substr(0, hostEnd) + path + "/";
}

std::string bodyAsUtf8(std::string body, std::string_view contentType) {
    std::string type = lowerText(contentType);
    const std::size_t at = type.find("charset=");
    if (at == std::string::npos) return body;
    std::string charset = type.substr(at + 8);
    charset.erase(std::remove_if(charset.begin(), charset.end(), [](char c) { return c == '"' || c == ' '; }),
                  charset.end());
    if (const std::size_t end = charset.find(';'); end != std::string::npos) charset.resize(end);
    if (charset != "iso-8859-1" && charset != "latin1" && charset != "iso8859-1" && charset != "l1") return body;
    std::string out;
    out.reserve(body.size());
    for (unsigned char c : body) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

CurlTransport::CurlTransport(std::chrono::milliseconds timeout)
    : m_curl(nullptr)
    , m_timeout(timeout) {
    curlGlobalInit();
    m_curl = curl_easy_init();
    if (!m_curl) throw std::runtime_error("curl_easy_init failed");
}

CurlTransport::~CurlTransport() {
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

SyncAnswer SyncTransport::postStreaming(const std::string& url, const std::string& body, const BodySink& sink) {
    SyncAnswer answer = post(url, body);
    if (answer.status == 200) {
        sink(answer.body);
        answer.body.clear();
    }
    return answer;
}

SyncAnswer CurlTransport::post(const std::string& url, const std::string& body) {
    return perform(url, body, nullptr);
}

SyncAnswer CurlTransport::postStreaming(const std::string& url, const std::string& body, const BodySink& sink) {
    return perform(url, body, &sink);
}

SyncAnswer CurlTransport::perform(const std::string& url, const std::string& body, const BodySink* sink) {
    // The address was checked when sync was turned on; checked again here so that no other
    // address can ever receive the account key in the clear.
    if (serviceBase(url.substr(0, url.rfind('/') + 1)).empty()) throw SyncError(kNoConnection);
    CURL* curl = static_cast<CURL*>(m_curl);
    curl_easy_reset(curl);
    SyncAnswer answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip for big pushes
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A fresh connection for every request: on a reused connection that breaks before the answer,
    // libcurl quietly sends the request again, so a push the service had already stored would be
    // stored twice and a lost connection would never reach the user.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    Receiver receiver;
    receiver.curl = curl;
    receiver.body = &answer.body;
    receiver.sink = sink;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // whatever curl can decode
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (receiver.failure) std::rethrow_exception(receiver.failure);
    if (result != CURLE_OK) throw SyncError(kNoConnection);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (!receiver.streaming) answer.body = bodyAsUtf8(std::move(answer.body), type ? type : "");
    return answer;
}

} // namespace tallivant::sync
