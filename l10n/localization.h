#pragma once

#include "core/controller.h"
#include "core/secure_store.h"
#include "languages.h"
#include "system_language.h"
#include "translation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant::l10n {

// The secure-store entry that remembers the language the user chose.
inline constexpr const char* kLanguageKey = "qb.lang.v1";

// The path of a language's translation file among the application's assets.
std::string translationAsset(std::string_view code);

// The interface language of one controller: which language is current, its translation table,
// and the user's choice kept in the secure store. Everything on the UI thread.
class Localization {
public:
    // Reads an asset by its path ("assets/l10n/fr.json"); nothing when it cannot.
    using AssetReader = std::function<std::optional<std::string>(const std::string& path)>;
    using PreferredLanguages = std::function<std::vector<std::string>()>;

    struct Services {
        AssetReader readAsset;                                   // none: every language shows English
        SecureStore* secure = nullptr;                           // none: the choice is not remembered
        PreferredLanguages preferred = systemPreferredLanguages; // the system's own list
    };

    Localization(AppController& controller, Services services);
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    // Once at start, after the records are loaded: installs the lookup in the controller and loads
    // the remembered language, or the system's on a first start.
    void startLocalization();
    bool started() const { return m_started; }
    // Makes a language current (English for a code not offered) and tells the listeners.
    void loadLanguage(std::string_view code);
    // What the pickers call: loads the language and, once started, remembers it. A store that
    // cannot be written changes nothing but the remembering.
    void setLanguage(std::string_view code);
    std::string systemLanguage() const;

    const std::string& currentLanguage() const { return m_current; }
    const LanguageInfo& currentLanguageInfo() const { return findLanguage(m_current); }
    std::string translate(std::string_view text, const TextValues& values = {}) const {
        return translateWith(*m_table, text, values);
    }
    // Called in registration order whenever the current language is (re)loaded.
    [[nodiscard]] Subscription addListener(std::function<void()> listener);

private:
    AppController& m_controller;
    Services m_services;
    std::string m_current = "en";
    // Shared with the controller's translator, which keeps the table it was given while a newer
    // one is loaded.
    std::shared_ptr<const TranslationTable> m_table = std::make_shared<const TranslationTable>();
    bool m_started = false;
    using Listeners = std::vector<std::pair<std::size_t, std::function<void()>>>;
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
    std::size_t m_nextListener = 0;

    void installTranslator();
};

} // namespace tallivant::l10n
