#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

class QPaintDevice;

namespace tallivant {

// The families printed documents draw with: the base family (regular and bold) and the family
// that supplies what it lacks (Arabic script). Characters neither has come from the system's own
// fonts through Qt's fallback (Noto on Linux, the Windows fonts on Windows).
struct DocumentFontSet {
    QString base;
    QString fallback;
};

// Loads the three document font files once per process. A failed load leaves nothing behind and
// is tried again by the next document; until then documents print with the default font. Fonts
// registered with an application object that has since been destroyed are registered again.
class DocumentFontCache {
public:
    DocumentFontCache(QString regularFile, QString boldFile, QString fallbackFile);

    // Needs a QGuiApplication.
    std::optional<DocumentFontSet> fonts();

private:
    QString m_regularFile;
    QString m_boldFile;
    QString m_fallbackFile;
    std::mutex m_mutex;
    std::optional<DocumentFontSet> m_fonts;
    std::vector<int> m_ids;
};

// The process-wide cache over the fonts compiled into the program.
DocumentFontCache& documentFontCache();

// The resolution documents are measured at, whatever the screen's; the PDF writer paints at the
// same one.
inline constexpr int kLayoutDpi = 96;

// A device of kLayoutDpi to measure document text with, whatever the screen's resolution.
const QPaintDevice& measuringDevice();

// A document font of `pixelSize` layout units (points on the page).
// Sized in pixels rather than points so that the layout, made in points, draws the same on a
// device of any resolution; and unhinted, so that measured widths do not depend on the device
// either.
QFont documentFont(const std::optional<DocumentFontSet>& set, int pixelSize, bool bold);

} // namespace tallivant
