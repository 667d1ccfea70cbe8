#include "localization.h"

#include "system_language.h"

#include <algorithm>

namespace tallivant::l10n {

std::string translationAsset(std::string_view code) {
    std::string path = "assets/l10n/";
    path += code;
    path += ".json";
    return path;
}

Localization::Localization(AppController& controller, Services services)
    : m_controller(controller)
    , m_services(std::move(services)) {}

void Localization::startLocalization() {
    m_started = true;
    installTranslator();
    std::optional<std::string> stored;
    if (m_services.secure) {
        try {
            stored = m_services.secure->readSecure(kLanguageKey);
        } catch (const std::exception&) {
            // A store that cannot be read is one that remembers nothing.
        }
    }
    loadLanguage(stored ? *stored : systemLanguage());
}

void Localization::loadLanguage(std::string_view code) {
    const LanguageInfo& language = findLanguage(code);
    auto table = std::make_shared<TranslationTable>();
    if (language.code != "en" && m_services.readAsset) {
        // A missing or broken file leaves the language current with English texts.
        if (std::optional<std::string> text = m_services.readAsset(translationAsset(language.code)))
            if (std::optional<TranslationTable> parsed = parseTranslationTable(*text)) *table = std::move(*parsed);
    }
    m_table = std::move(table);
    m_current = std::string(language.code);
    installTranslator();
    // A listener may rebuild the window and so add or drop listeners: each one still registered
    // when its turn comes is called, through a copy.
    std::vector<std::size_t> ids;
    for (const auto& entry : *m_listeners)
        ids.push_back(entry.first);
    for (std::size_t id : ids) {
        auto it = std::find_if(m_listeners->begin(), m_listeners->end(), [id](const auto& e) { return e.first == id; });
        if (it == m_listeners->end()) continue;
        std::function<void()> listener = it->second;
        listener();
    }
}

void Localization::setLanguage(std::string_view code) {
    loadLanguage(code);
    if (!m_started || !m_services.secure) return;
    try {
        m_services.secure->writeSecure(kLanguageKey, m_current);
    } catch (const std::exception&) {
        // The language has changed for this run; it is just not remembered.
    }
}

std::string Localization::systemLanguage() const {
    try {
        return l10n::systemLanguage(m_services.preferred ? m_services.preferred() : std::vector<std::string>{});
    } catch (const std::exception&) {
        return "en";
    }
}

Subscription Localization::addListener(std::function<void()> listener) {
    const std::size_t id = m_nextListener++;
    m_listeners->emplace_back(id, std::move(listener));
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
