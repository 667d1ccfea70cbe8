/*
 * Keeps the current language and its table in step with the controller, the listeners and the
 * preferences file. The start and later choices both go through loadLanguage, which swaps in a new
 * table, reinstalls the translator and then calls the listeners. When the file holds neither a
 * choice nor the carry-over mark, the secure store is read as a task of its own, and its answer
 * gives way to a choice made meanwhile.
 */
#include "localization.h"

#include "core/json.h"
#include "system_language.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tallivant::l10n {

std::string translationAsset(std::string_view code) {
    std::string path = "assets/l10n/";
    path += code;
    path += ".json";
    return path;
}

namespace {

struct Preferences {
    std::optional<std::string> language;
    bool carriedOver = false; // the secure store's old entry has been read
};

// A missing, unreadable or damaged file reads like a first start. A member of the wrong type is
// ignored on its own, so the other one still counts.
Preferences readPreferences(const std::string& file) {
    Preferences prefs;
    if (file.empty()) return prefs;
    std::ifstream in(file, std::ios::binary);
    if (!in) return prefs;
    std::ostringstream text;
    text << in.rdbuf();
    // A damaged file remembers nothing; the next choice writes it anew.
    const std::optional<Json> json = parseJson(text.str());
    if (!json || !json->isObject()) return prefs;
    if (const Json* language = json->member("language"); language && language->isString())
        prefs.language = std::get<std::string>(language->data);
    if (const Json* carried = json->member("carriedOver"); carried && std::holds_alternative<bool>(carried->data))
        prefs.carriedOver = std::get<bool>(carried->data);
    return prefs;
}

} // namespace

Localization::Localization(AppController& controller, Services services)
    : m_controller(controller)
    , m_services(std::move(services)) {}

Localization::~Localization() {
    *m_alive = false;
}

void Localization::startLocalization() {
    // Set before loading, because installTranslator does nothing until it is true.
    m_started = true;
    installTranslator();
    const Preferences prefs = readPreferences(m_services.preferencesFile);
    if (prefs.language) m_chosen = true;
    loadLanguage(prefs.language ? *prefs.language : systemLanguage());
    // The system's language is already showing by now; the old choice replaces it when the answer
    // arrives.
    if (!prefs.language && !prefs.carriedOver && m_services.secure) carryOverFromSecureStore();
}

void Localization::carryOverFromSecureStore() {
    // The read uses only these copies and hands `this` on to the answer, which checks it first. So
    // this object may go while the read runs, but the store and the dispatcher must outlast it.
    SecureStore* secure = m_services.secure;
    std::weak_ptr<bool> alive = m_alive;
    Dispatcher* dispatcher = m_services.dispatcher;
    auto task = [this, secure, alive, dispatcher] {
        std::optional<std::string> stored;
        try {
            stored = secure->readSecure(kLanguageKey);
        } catch (const std::exception&) {
            // A store that cannot be read is one that remembers nothing.
        }
        auto answer = [this, alive, stored] {
            auto living = alive.lock();
            if (!living || !*living) return;
            // A choice made while the store was being read wins over the old one.
            if (m_chosen) return;
            if (stored) {
                m_chosen = true;
                loadLanguage(*stored);
            }
            // Written even when nothing was stored, so that the next start does not read the store
            // again. After a store that failed to read, the mark is set as well.
            writePreferences(stored ? std::optional<std::string>(m_current) : std::nullopt);
        };
        if (dispatcher)
            dispatcher->post(std::move(answer));
        else
            answer();
    };
    if (m_services.executor)
        m_services.executor->run(std::move(task));
    else
        task();
}

void Localization::writePreferences(const std::optional<std::string>& language) {
    if (m_services.preferencesFile.empty()) return;
    RecordMap prefs;
    if (language) prefs.set("language", *language);
    prefs.set("carriedOver", true);
    try {
        const std::filesystem::path file(m_services.preferencesFile);
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
        // The text goes to a temporary file beside the real one and is renamed over it only after
        // a good flush, so a failed write leaves the old preferences whole.
        const std::filesystem::path temporary = file.string() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << encodeObject(prefs);
            if (!out.flush()) return;
        }
        std::filesystem::rename(temporary, file);
    } catch (const std::exception&) {
        // The language has changed for this run; it is just not remembered.
    }
}

void Localization::loadLanguage(std::string_view code) {
    const LanguageInfo& language = findLanguage(code);
    // A new table is filled each time rather than the old one changed, since translators already
    // handed out still read theirs.
    auto table = std::make_shared<TranslationTable>();
    if (language.code != "en" && m_services.readAsset) {
        // A missing or broken file leaves the language current with English texts.
        if (std::optional<std::string> text = m_services.readAsset(translationAsset(language.code)))
            if (std::optional<TranslationTable> parsed = parseTranslationTable(*text)) *table = std::move(*parsed);
    }
    m_table = std::move(table);
    m_current = std::string(language.code);
    // Installed before the listeners run, so that a window they rebuild gets its texts in the new
    // language.
    installTranslator();
    // A listener may rebuild the window and so add or drop listeners: each one still registered
    // when its turn comes is called, through a copy.
    std::vector<std::size_t> ids;
    for (const auto& entry : *m_listeners)
        ids.push_back(entry.first);
    // The ids are fixed before the first call: a listener added during the round waits for the
    // next load, and one dropped is skipped.
    for (std::size_t id : ids) {
        auto it = std::find_if(m_listeners->begin(), m_listeners->end(), [id](const auto& e) { return e.first == id; });
        if (it == m_listeners->end()) continue;
        std::function<void()> listener = it->second;
        listener();
    }
}

void Localization::setLanguage(std::string_view code) {
    loadLanguage(code);
    if (!m_started) return;
    m_chosen = true;
    // Saves the language that was really loaded: a code not offered, such as "xx", is remembered
    // as "en".
    writePreferences(m_current);
}

std::string Localization::systemLanguage() const {
    try {
        // The qualified name is needed, as the member function of the same name hides the free
        // one.
        return l10n::systemLanguage(m_services.preferred ? m_services.preferred() : std::vector<std::string>{});
    } catch (const std::exception&) {
        return "en";
    }
}

Subscription Localization::addListener(std::function<void()> listener) {
    // Ids are not reused, so an old subscription cannot remove a later listener.
    const std::size_t id = m_nextListener++;
    m_listeners->emplace_back(id, std::move(listener));
    // Held weakly, so a subscription may outlive this object and then does nothing.
    std::weak_ptr<Listeners> weak = m_listeners;
    return Subscription([weak, id] {
        if (auto listeners = weak.lock())
            std::erase_if(*listeners, [id](const auto& entry) { return entry.first == id; });
    });
}

void Localization::installTranslator() {
    // Before start the controller keeps its plain English translator.
    if (!m_started) return;
    m_controller.setTranslator(Translator([table = m_table](std::string_view text, const TextValues& values) {
        return translateWith(*table, text, values);
    }));
}

} // namespace tallivant::l10n
