#include "l10n/localization.h"
#include "screens/rail.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "support/memory_secure_store.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

namespace tallivant::screens::test {
namespace {

// A language made for the test: every English text the window showed, in brackets. Any text still
// without brackets after a switch did not pass through the translation.
std::string bracketLanguage(const std::set<std::string>& texts) {
    std::string json = "{";
    for (const std::string& text : texts) {
        if (json.size() > 1) json += ",";
        json += "\"" + text + "\":\"\u27e6" + text + "\u27e7\"";
    }
    return json + "}";
}

bool bracketed(const QString& text) {
    return text.startsWith(QChar(0x27e6)) && text.endsWith(QChar(0x27e7));
}

// What the user reads in the shell: labels, button texts and tooltips of the visible widgets, but
// not what the user typed or the data shows (line edits, the drop-downs' entries, the app's name).
QStringList visibleTexts(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->objectName() == "appName") continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) out << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty()) out << button->text();
            if (!button->toolTip().isEmpty()) out << button->toolTip();
        }
    }
    return out;
}

QStringList railLabels(const NavigationRail* rail) {
    QStringList out;
    for (int i = 0; i < rail->count(); ++i)
        out << rail->button(i)->text();
    return out;
}

class LanguageWindowTest : public ::testing::Test {
protected:
    Company company;
    tallivant::test::MemorySecureStore secure;
    tallivant::test::TempDir config;
    std::map<std::string, std::string> assets;
    std::string remembered() const { return tallivant::test::TempDir::read(config.file("preferences.json")); }

    std::unique_ptr<l10n::Localization> localization() {
        l10n::Localization::Services services;
        services.readAsset = [this](const std::string& path) -> std::optional<std::string> {
            auto it = assets.find(path);
            if (it == assets.end()) return std::nullopt;
            return it->second;
        };
        services.secure = &secure;
        services.preferencesFile = config.file("preferences.json");
        services.preferred = [] { return std::vector<std::string>{"en-GB"}; };
        return std::make_unique<l10n::Localization>(*company.controller, services);
    }
    std::unique_ptr<Shell> shell(l10n::Localization& l10n, int width = 1300) {
        ShellServices services;
        services.localization = &l10n;
        auto s = std::make_unique<Shell>(*company.controller, standardPages(), nullptr, services);
        s->resize(width, 900);
        s->show();
        settle();
        return s;
    }
};

TEST_F(LanguageWindowTest, SwitchingRelabelsTheWholeWindowKeepsTheSectionAndIsRemembered) {
    // The texts the settings section and the shell around it show, as the window asks for them.
    std::set<std::string> asked;
    company.controller->setTranslator(Translator([&](std::string_view text, const TextValues& values) {
        asked.emplace(text);
        return fillPlaceholders(text, values);
    }));
    {
        auto l10n = localization();
        auto english = shell(*l10n);
        english->selectSection(english->sectionCount() - 1);
        settle();
    }
    assets["assets/l10n/de.json"] = bracketLanguage(asked);

    auto l10n = localization();
    auto window = shell(*l10n);
    ASSERT_NE(window->languageButton(), nullptr);
    EXPECT_FALSE(window->languageButton()->isVisible()); // until localization has started
    l10n->startLocalization();
    settle();
    const int settings = window->sectionCount() - 1;
    window->selectSection(settings);
    settle();

    QToolButton* button = window->languageButton();
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_EQ(button->toolTip(), "Language");
    QStringList names;
    for (QAction* action : button->menu()->actions())
        if (action->isChecked()) names << action->text();
    EXPECT_EQ(names, QStringList{"English"});
    EXPECT_EQ(button->menu()->actions().size(), 17);
    EXPECT_EQ(button->menu()->actions().at(3)->text(), "Deutsch");

    button->menu()->actions().at(3)->trigger();
    settle();
    EXPECT_EQ(l10n->currentLanguage(), "de");
    EXPECT_EQ(remembered(), R"({"language":"de","carriedOver":true})");
    EXPECT_EQ(window->currentSection(), settings);
    for (const QString& text : railLabels(window->rail()))
        EXPECT_TRUE(bracketed(text)) << text.toStdString();
    QStringList untranslated;
    for (const QString& text : visibleTexts(window.get()))
        if (!bracketed(text)) untranslated << text;
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(" | ").toStdString();
    auto* dropDown = window->sectionPage()->findChild<QComboBox*>("language");
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(dropDown->currentText(), "Deutsch");
    EXPECT_EQ(dropDown->count(), 17);
    for (QAction* action : window->languageButton()->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->text() == "Deutsch") << action->text().toStdString();

    // A narrow window: the drawer's menu button speaks the language too.
    window->resize(800, 900);
    settle();
    ASSERT_NE(window->menuButton(), nullptr);
    EXPECT_TRUE(bracketed(window->menuButton()->toolTip()));

    // The next start opens in the remembered language.
    auto restarted = localization();
    restarted->startLocalization();
    EXPECT_EQ(restarted->currentLanguage(), "de");

    // The settings' drop-down switches back.
    dropDown->activated(0);
    settle();
    EXPECT_EQ(l10n->currentLanguage(), "en");
    EXPECT_EQ(remembered(), R"({"language":"en","carriedOver":true})");
    EXPECT_EQ(secure.writes, 0); // a language is no secret
    EXPECT_EQ(window->menuButton()->toolTip(), "Menu");
    EXPECT_EQ(window->currentSection(), settings);
}

} // namespace
} // namespace tallivant::screens::test
