#include "l10n/localization.h"
#include "support/ledger_app.h"
#include "support/memory_secure_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <map>

namespace tallivant::l10n {
namespace {

class LocalizationTest : public ::testing::Test {
protected:
    test::TempDir dir;
    AppDefinition app = test::makeLedgerApp();
    AppController controller{app, DocumentFolder(app.id, dir.path())};
    test::MemorySecureStore secure;
    std::map<std::string, std::string> assets{
        {"assets/l10n/fr.json", R"({"Save":"Enregistrer","Sync failed ({n}).":"Échec ({n})."})"},
        {"assets/l10n/de.json", R"({"Save":"Speichern"})"},
        {"assets/l10n/ja.json", R"({"Save":)"}, // cut short
        {"assets/l10n/ko.json", R"(["Save"])"},
    };
    std::vector<std::string> preferred{"fr-CA", "en-US"};
    std::vector<std::string> reads;

    std::unique_ptr<Localization> make() {
        Localization::Services services;
        services.readAsset = [this](const std::string& path) -> std::optional<std::string> {
            reads.push_back(path);
            auto it = assets.find(path);
            if (it == assets.end()) return std::nullopt;
            return it->second;
        };
        services.secure = &secure;
        services.preferred = [this] { return preferred; };
        return std::make_unique<Localization>(controller, services);
    }
};

TEST_F(LocalizationTest, FirstStartTakesSystemLanguageAndInstallsLookupInController) {
    auto l10n = make();
    int changes = 0;
    Subscription sub = l10n->addListener([&] { ++changes; });
    EXPECT_EQ(l10n->currentLanguage(), "en");
    EXPECT_EQ(controller.translate("Save"), "Save");

    l10n->startLocalization();
    EXPECT_TRUE(l10n->started());
    EXPECT_EQ(l10n->currentLanguage(), "fr");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.translate("Save"), "Enregistrer");
    EXPECT_EQ(controller.translate("Sync failed (404)."), "Échec (404).");
    EXPECT_EQ(reads, std::vector<std::string>{"assets/l10n/fr.json"});
    // Starting remembers nothing: only a choice does.
    EXPECT_EQ(secure.writes, 0);

    sub.reset();
    l10n->setLanguage("de");
    EXPECT_EQ(changes, 1);
}

TEST_F(LocalizationTest, RememberedChoiceWinsAndUnknownOrUnreadableFallsBack) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool reachable;
        std::string expected;
    };
    const Case cases[] = {
        {"stored choice", "de", true, "de"},       {"stored English", "en", true, "en"},
        {"stored unknown code", "xx", true, "en"}, {"nothing stored", std::nullopt, true, "fr"},
        {"store unreadable", "de", false, "fr"},
    };
    for (const Case& c : cases) {
        secure.entries.clear();
        if (c.stored) secure.entries[kLanguageKey] = *c.stored;
        secure.reachable = c.reachable;
        auto l10n = make();
        l10n->startLocalization();
        EXPECT_EQ(l10n->currentLanguage(), c.expected) << c.name;
    }
}

TEST_F(LocalizationTest, ChoiceIsStoredOnceStartedAndSurvivesRestart) {
    auto l10n = make();
    l10n->setLanguage("de"); // before start: the store is not ready yet
    EXPECT_EQ(l10n->currentLanguage(), "de");
    EXPECT_EQ(secure.writes, 0);

    l10n->startLocalization();
    l10n->setLanguage("de");
    EXPECT_EQ(secure.entries[kLanguageKey], "de");
    l10n->setLanguage("zz");
    EXPECT_EQ(l10n->currentLanguage(), "en");
    EXPECT_EQ(secure.entries[kLanguageKey], "en");
    l10n->setLanguage("ur");
    EXPECT_TRUE(l10n->currentLanguageInfo().rightToLeft);

    auto restarted = make();
    restarted->startLocalization();
    EXPECT_EQ(restarted->currentLanguage(), "ur");

    // A store that cannot be written: the language changes all the same.
    secure.reachable = false;
    restarted->setLanguage("fr");
    EXPECT_EQ(restarted->currentLanguage(), "fr");
    EXPECT_EQ(controller.translate("Save"), "Enregistrer");
}

TEST_F(LocalizationTest, MissingOrBrokenFileKeepsCodeWithEnglishTexts) {
    auto l10n = make();
    l10n->startLocalization();
    for (const char* code : {"ja", "ko", "vi"}) {
        l10n->setLanguage(code);
        EXPECT_EQ(l10n->currentLanguage(), code);
        EXPECT_EQ(controller.translate("Save"), "Save") << code;
        EXPECT_EQ(controller.translate("Sync failed (404)."), "Sync failed (404).") << code;
    }
    // Back to a good language after a broken one.
    l10n->setLanguage("fr");
    EXPECT_EQ(controller.translate("Save"), "Enregistrer");
    l10n->setLanguage("en");
    EXPECT_EQ(controller.translate("Save"), "Save");
    EXPECT_EQ(reads.back(), "assets/l10n/fr.json"); // English reads no file
}

} // namespace
} // namespace tallivant::l10n
