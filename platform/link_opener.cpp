/*
 * Passes addresses to Qt's desktop services through one stateless opener shared by all callers.
 */
#include "link_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tallivant {

namespace {

class DesktopLinkOpener : public LinkOpener {
public:
    bool openLink(const std::string& url) override {
        // StrictMode leaves a malformed address as an invalid QUrl instead of repairing it.
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    }
};

} // namespace

LinkOpener& systemLinkOpener() {
    static DesktopLinkOpener opener;
    return opener;
}

} // namespace tallivant
