#pragma once

#include <string>

namespace tallivant {

// Shows a web address in the user's default browser.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // False when no program took the address; nothing else is reported.
    virtual bool openLink(const std::string& url) = 0;
};

// The platform's own: the browser the desktop names for web addresses.
LinkOpener& systemLinkOpener();

} // namespace tallivant
