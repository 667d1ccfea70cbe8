#pragma once

#include "core/controller.h"
#include "core/executor.h"
#include "core/scheduler.h"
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

// The secure-store entry where earlier versions remembered the language the user chose; read once
// to carry the choice over into the preferences file, never written.
inline constexpr const char* kLanguageKey = "qb.lang.v1";

// The path of a language's translation file among the application's assets.
std::string translationAsset(std::string_view code);

// The interface language of one controller: which language is current, its translation table,
// and the user's choice, kept in a plain preferences file: a language is no secret, and a keyring
// that is locked, absent or slow must never hold up the window. Everything on the UI thread but
// the one-time read of the choice an earlier version kept in the secure store, which runs on the
// executor.
class Localization {
public:
    // Reads an asset by its path ("assets/l10n/fr.json"); nothing when it cannot.
    using AssetReader = std::function<std::optional<std::string>(const std::string& path)>;
    using PreferredLanguages = std::function<std::vector<std::string>()>;

    struct Services {
        AssetReader readAsset; // none: every language shows English
        // The per-user preferences file (JSON); empty: the choice is not remembered.
        std::string preferencesFile;
        // Where an earlier version kept the choice; read once, off the UI thread. None: not read.
        SecureStore* secure = nullptr;
        Executor* executor = nullptr;                            // none: the read runs on the caller's thread
        Dispatcher* dispatcher = nullptr;                        // none: its answer is handled on the worker
        PreferredLanguages preferred = systemPreferredLanguages; // the system's own list
    };

    Localization(AppController& controller, Services services);
    ~Localization();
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
    bool m_chosen = false; // a choice was made (or read) in this run
    // Tells the secure-store read that this object has gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    void installTranslator();
    void writePreferences(const std::optional<std::string>& language);
    void carryOverFromSecureStore();
};

} // namespace tallivant::l10n
