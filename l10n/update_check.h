#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace tallivant::l10n {

// The version of this build, as the download site's version file is compared with.
std::string_view runningVersion();

// True when `version` ("1.0.4", "1.1", "2.0.0+7") is newer than the running version: the first three
// numbers are compared, a piece that is not a plain number counting as 0 and a build number after
// "+" not at all.
bool isNewerVersion(std::string_view version);

// Where the check asks: the download site and how long it waits.
struct UpdateSite {
    // The folder holding "<app id>.version" and "<app id>-setup.exe". https only; plain http is
    // taken for this computer alone (tests run a local server).
    std::string downloads;
    std::chrono::milliseconds timeLimit{6000};
    // Only a build that an installer exists for (Windows) asks at all.
    bool installerExists;
};

// The maker's download site, as this build uses it.
UpdateSite downloadSite();
// The installer's address on the site, for the browser.
std::string installerLink(const UpdateSite& site, std::string_view appId);

// The newer version the site offers, or nothing: no installer for this build, no connection, the
// time limit, a status other than 200, or a body that is not a version text. Blocks; runs on a
// worker.
std::optional<std::string> askForNewerVersion(const UpdateSite& site, std::string_view appId);

// The one check per app id for the whole process: the first call starts it on a worker, every
// later call (each rebuild of the top bar) gets the same result. Nothing is ever reported.
std::shared_future<std::optional<std::string>> checkForUpdate(const std::string& appId,
                                                              const UpdateSite& site = downloadSite());

} // namespace tallivant::l10n
