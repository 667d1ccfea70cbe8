#include "l10n/localization.h"
#include "support/ledger_app.h"
#include "support/memory_secure_store.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <functional>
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
    std::string prefsFile() const { return dir.file("config/preferences.json"); }
    std::vector<std::function<void()>> asked;
    struct QueueExecutor : Executor {
        explicit QueueExecutor(std::vector<std::function<void()>>& q)
            : queue(q) {}
        std::vector<std::function<void()>>& queue;
        void run(std::function<void()> task) override { queue.push_back(std::move(task)); }
    } worker{asked};
    void runAsked() {
        auto tasks = std::move(asked);
        asked.clear();
        for (auto& task : tasks)
            task();
    }

    std::unique_ptr<Localization> make() {
        Localization::Services services;
        services.readAsset = [this](const std::string& path) -> std::optional<std::string> {
            reads.push_back(path);
            auto it = assets.find(path);
            if (it == assets.end()) return std::nullopt;
            return it->second;
        };
        services.secure = &secure;
        services.preferencesFile = prefsFile();
        // The worker is this test: what it is handed waits in `asked` until runAsked().
        services.executor = &worker;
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
    // Starting remembers nothing: only a choice does (or the old store's answer, still pending).
    EXPECT_FALSE(std::filesystem::exists(prefsFile()));

    sub.reset();
    l10n->setLanguage("de");
    EXPECT_EQ(changes, 1);
}

TEST_F(LocalizationTest, RememberedChoiceWinsAndUnknownOrUnreadableFallsBack) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // the preferences file's text
        std::string expected;
    };
    const Case cases[] = {
        {"stored choice", R"({"language":"de","carriedOver":true})", "de"},
        {"stored English", R"({"language":"en"})", "en"},
        {"stored unknown code", R"({"language":"xx"})", "en"},
        {"nothing stored", R"({"carriedOver":true})", "fr"},
        {"no file", std::nullopt, "fr"},
        {"damaged file", R"({"language":)", "fr"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(prefsFile());
        std::filesystem::create_directories(dir.file("config"));
        if (c.file) test::TempDir::write(prefsFile(), *c.file);
        auto l10n = make();
        l10n->startLocalization();
        EXPECT_EQ(l10n->currentLanguage(), c.expected) << c.name;
    }
}

TEST_F(LocalizationTest, ChoiceIsKeptInThePreferencesFileAndSurvivesRestart) {
    auto l10n = make();
    l10n->setLanguage("de"); // before start: nothing is remembered yet
    EXPECT_EQ(l10n->currentLanguage(), "de");
    EXPECT_FALSE(std::filesystem::exists(prefsFile()));

    l10n->startLocalization();
    l10n->setLanguage("zz");
    EXPECT_EQ(l10n->currentLanguage(), "en");
    l10n->setLanguage("ur");
    EXPECT_TRUE(l10n->currentLanguageInfo().rightToLeft);
    EXPECT_EQ(test::TempDir::read(prefsFile()), R"({"language":"ur","carriedOver":true})");

    asked.clear(); // the first start's read of the old store, which the choice made moot
    auto restarted = make();
    restarted->startLocalization();
    EXPECT_EQ(restarted->currentLanguage(), "ur");
    // The secure store is never written, and not read once the file holds a choice.
    EXPECT_EQ(secure.writes, 0);
    EXPECT_TRUE(asked.empty());
}

// An earlier version kept the choice in the secure store: it is read once, on the worker, carried
// into the file, and never read again. The window does not wait for it.
TEST_F(LocalizationTest, TheSecureStoreIsReadOnceAwayFromTheUiThread) {
    secure.entries[kLanguageKey] = "de";
    auto l10n = make();
    l10n->startLocalization();
    EXPECT_EQ(l10n->currentLanguage(), "fr"); // the system's, until the old choice comes back
    ASSERT_EQ(asked.size(), 1u);
    runAsked();
    EXPECT_EQ(l10n->currentLanguage(), "de");
    EXPECT_EQ(test::TempDir::read(prefsFile()), R"({"language":"de","carriedOver":true})");
    secure.entries[kLanguageKey] = "ja";
    auto restarted = make();
    restarted->startLocalization();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(restarted->currentLanguage(), "de");

    // A choice made while the store is still being read wins; a store that cannot be read
    // remembers nothing, and is not asked again either.
    std::filesystem::remove(prefsFile());
    auto choosing = make();
    choosing->startLocalization();
    choosing->setLanguage("ko");
    runAsked();
    EXPECT_EQ(choosing->currentLanguage(), "ko");
    std::filesystem::remove(prefsFile());
    secure.reachable = false;
    auto locked = make();
    locked->startLocalization();
    runAsked();
    EXPECT_EQ(locked->currentLanguage(), "fr");
    EXPECT_EQ(test::TempDir::read(prefsFile()), R"({"carriedOver":true})");
    EXPECT_EQ(secure.writes, 0);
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
