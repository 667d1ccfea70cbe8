#include "update_check.h"

#include "app_version.h"
#include "core/text.h"
#include "sync/sync_transport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <mutex>

namespace tallivant::l10n {

namespace {

// A version text is a few characters; anything long is not one.
constexpr std::size_t kMaxBodyBytes = 4096;

std::array<long, 3> versionNumbers(std::string_view text) {
    std::array<long, 3> numbers{};
    std::size_t position = 0;
    for (std::size_t at = 0; position < numbers.size(); ++position) {
        const std::size_t end = std::min(text.find_first_of(".+", at), text.size());
        const std::string_view piece = text.substr(at, end - at);
        // Digits only: "0-beta", "v1", "-1" and "" count as 0, and so does a number too long to be one.
        long number = 0;
        const bool digits = !piece.empty() && piece.find_first_not_of("0123456789") == std::string_view::npos;
        if (digits && std::from_chars(piece.data(), piece.data() + piece.size(), number).ec == std::errc())
            numbers[position] = number;
        if (end >= text.size()) break;
        at = end + 1;
    }
    return numbers;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (out->size() + n > kMaxBodyBytes) return 0; // curl then fails the transfer
    out->append(data, n);
    return n;
}

bool mayAsk(const std::string& url) {
    const std::string lower = lowerText(url);
    if (lower.rfind("https://", 0) == 0) return true;
    if (lower.rfind("http://", 0) != 0) return false;
    std::string host = url.substr(7, url.find_first_of("/?#", 7) - 7);
    if (host.find('@') != std::string::npos) return false;
    if (!host.empty() && host.front() == '[')
        host = host.substr(0, host.find(']') + 1);
    else
        host = host.substr(0, host.find(':'));
    return sync::isLoopbackHost(host);
}

} // namespace

std::string_view runningVersion() {
    return kAppVersion;
}

bool isNewerVersion(std::string_view version) {
    const auto offered = versionNumbers(version);
    const auto running = versionNumbers(runningVersion());
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (offered[i] != running[i]) return offered[i] > running[i];
    return false;
}

UpdateSite downloadSite() {
    return UpdateSite{kDownloadSite, std::chrono::milliseconds(6000), kInstallerExists};
}

std::string installerLink(const UpdateSite& site, std::string_view appId) {
    return site.downloads + std::string(appId) + "-setup.exe";
}

std::optional<std::string> askForNewerVersion(const UpdateSite& site, std::string_view appId) {
    if (!site.installerExists) return std::nullopt;
    const std::string url = site.downloads + std::string(appId) + ".version";
    if (!mayAsk(url)) return std::nullopt;
    sync::curlGlobalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::nullopt;
    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(site.timeLimit.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::nullopt;
    const char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    body = sync::bodyAsUtf8(std::move(body), type ? type : "");
    // Bytes that are no text cannot be a version, whatever numbers they happen to hold.
    if (!isValidUtf8(body) || body.find('\0') != std::string::npos) return std::nullopt;
    std::string version(trim(body));
    if (!isNewerVersion(version)) return std::nullopt;
    return version;
}

std::shared_future<std::optional<std::string>> checkForUpdate(const std::string& appId, const UpdateSite& site) {
    static std::mutex mutex;
    // Kept for the whole run: the top bar is rebuilt often, the site is asked once. Never destroyed,
    // so that a check still waiting on the network at exit holds up neither the exit nor the
    // unloading of the library (where waiting for a thread can deadlock on Windows).
    using Checks = std::map<std::string, std::shared_future<std::optional<std::string>>>;
    static Checks& checks = *new Checks;
    std::lock_guard lock(mutex);
    auto it = checks.find(appId);
    if (it != checks.end()) return it->second;
    std::shared_future<std::optional<std::string>> check =
        std::async(std::launch::async, [site, appId]() -> std::optional<std::string> {
            try {
                return askForNewerVersion(site, appId);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }).share();
    checks.emplace(appId, check);
    return check;
}

} // namespace tallivant::l10n
