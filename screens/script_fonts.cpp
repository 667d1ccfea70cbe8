#include "script_fonts.h"

#include "packages/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace tallivant::screens {

namespace {

// One Han font per language first: the same code point has different shapes in Japanese, Korean and
// Chinese, and a Japanese reader must not get Chinese forms.
QStringList hanFonts(const QString& language) {
    const QStringList japanese = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Yu Gothic UI"),
                                  QStringLiteral("Meiryo UI")};
    const QStringList korean = {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Malgun Gothic")};
    const QStringList chinese = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei UI")};
    if (language == QLatin1String("zh")) return chinese + japanese + korean;
    if (language == QLatin1String("ko")) return korean + japanese + chinese;
    return japanese + chinese + korean;
}

QString arabicFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(fonts::kNotoNaskhArabicRegular));
        const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return names.isEmpty() ? QStringLiteral("Noto Naskh Arabic") : names.first();
    }();
    return family;
}

// Qt keeps the font engines it built, with their fallbacks, until the font database changes.
void dropCachedFonts() {
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(fonts::kNotoNaskhArabicRegular));
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
}

} // namespace

void installScriptFallbacks(const QString& family, const QString& language) {
    // Nirmala UI is Windows' font for the Indian scripts.
    const QStringList wanted = QStringList{arabicFamily(), QStringLiteral("Noto Sans Bengali"),
                                           QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Nirmala UI")} +
                               hanFonts(language);
    const QStringList before = QFont::substitutes(family);
    if (before == wanted) return;
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, wanted);
    if (!before.isEmpty()) dropCachedFonts();
}

} // namespace tallivant::screens
