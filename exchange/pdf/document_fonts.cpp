#include "document_fonts.h"

#include "packages/fonts.h"

#include <QFontDatabase>
#include <QImage>

namespace tallivant {

namespace {

// The first family a registered font file declares, or nothing when the file did not load.
std::optional<QString> registerFont(const QString& file, int& id) {
    id = QFontDatabase::addApplicationFont(file);
    if (id < 0) return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return std::nullopt;
    return families.front();
}

} // namespace

DocumentFontCache::DocumentFontCache(QString regularFile, QString boldFile, QString fallbackFile)
    : m_regularFile(std::move(regularFile))
    , m_boldFile(std::move(boldFile))
    , m_fallbackFile(std::move(fallbackFile)) {}

std::optional<DocumentFontSet> DocumentFontCache::fonts() {
    std::lock_guard lock(m_mutex);
    if (m_fonts && !QFontDatabase::applicationFontFamilies(m_ids.front()).isEmpty()) return m_fonts;
    m_fonts.reset();
    int ids[3] = {-1, -1, -1};
    auto regular = registerFont(m_regularFile, ids[0]);
    auto bold = registerFont(m_boldFile, ids[1]);
    auto fallback = registerFont(m_fallbackFile, ids[2]);
    if (!regular || !bold || !fallback) {
        // Nothing half-loaded stays registered: the next attempt starts clean.
        for (int id : ids)
            if (id >= 0) QFontDatabase::removeApplicationFont(id);
        return std::nullopt;
    }
    m_fonts = DocumentFontSet{*regular, *fallback};
    m_ids.assign(std::begin(ids), std::end(ids));
    return m_fonts;
}

DocumentFontCache& documentFontCache() {
    static DocumentFontCache cache(QString::fromLatin1(fonts::kPublicSansRegular),
                                   QString::fromLatin1(fonts::kPublicSansBold),
                                   QString::fromLatin1(fonts::kNotoNaskhArabicRegular));
    return cache;
}

const QPaintDevice& measuringDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = static_cast<int>(kLayoutDpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

QFont documentFont(const std::optional<DocumentFontSet>& set, int pixelSize, bool bold) {
    QFont font;
    if (set) font.setFamilies({set->base, set->fallback});
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Latin text is drawn without ligatures (and without kerning): a PDF reader then finds
    // "Confidential" or "Rafiq" as typed instead of through an "fi" ligature character. Scripts
    // that need shaping (Arabic, Bengali, Devanagari) are still shaped in full.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace tallivant
