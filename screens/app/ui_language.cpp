#include "ui_language.h"

#include "l10n/languages.h"
#include "screens/script_fonts.h"
#include "screens/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace tallivant::screens {

namespace {

// Plain "ar" is Egypt's Arabic, which writes Arabic-Indic digits; the program shows Latin digits in
// every language, as the Emirates' Arabic does with the same month names.
QLocale localeFor(const QString& code) {
    if (code == QLatin1String("ar")) return QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates);
    return QLocale(code);
}

QPointer<QTranslator>& installedTranslator() {
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

QString qtTranslationPath(std::string_view code) {
    return QStringLiteral(":/qt/translations/qtbase_%1.qm")
        .arg(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
}

void applyUiLanguage(std::string_view code) {
    const l10n::LanguageInfo& info = l10n::findLanguage(code);
    const QString language = QString::fromUtf8(info.code.data(), static_cast<qsizetype>(info.code.size()));
    QLocale::setDefault(language == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                        : localeFor(language));

    QPointer<QTranslator>& current = installedTranslator();
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(qtTranslationPath(info.code))) {
        QCoreApplication::installTranslator(translator);
        current = translator;
    } else {
        delete translator;
    }
    // Set after the translator, whose own direction Qt would otherwise take over.
    QGuiApplication::setLayoutDirection(info.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    installScriptFallbacks(uiFontFamily(), language);
}

} // namespace tallivant::screens
