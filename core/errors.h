#pragma once

#include "translate.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tallivant {

// What UserError, ImportError and SyncError share: a message for the user, kept as an English text
// with "{name}" placeholders and their values. what() gives it filled in, in English, which the
// command-line tool prints; a screen shows shownMessage(), which looks the text up in the interface
// language before filling it in. So code with no translator at hand (the data folder, the file
// readers on their worker thread) still throws messages that show translated.
class MessageError : public std::runtime_error {
public:
    explicit MessageError(const std::string& text)
        : std::runtime_error(text) {}
    explicit MessageError(const char* text)
        : std::runtime_error(text) {}
    MessageError(const std::string& text, TextValues values)
        : std::runtime_error(fillPlaceholders(text, values))
        , m_source(std::make_shared<const Source>(Source{text, std::move(values)})) {}

    // The English text before its placeholders were filled in.
    const char* text() const { return m_source ? m_source->text.c_str() : what(); }
    const TextValues& values() const {
        static const TextValues none;
        return m_source ? m_source->values : none;
    }

private:
    struct Source {
        std::string text;
        TextValues values;
    };
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const Source> m_source;
};

// A problem the user can fix; the message is the English source text, shown translated by screens
// and printed by the command-line tool.
class UserError : public MessageError {
public:
    using MessageError::MessageError;
};

class ImportError : public MessageError {
public:
    using MessageError::MessageError;
};

class SyncError : public MessageError {
public:
    using MessageError::MessageError;
};

// An error's message as a screen shows it: a MessageError's text in the interface language with its
// values filled in; any other error's text looked up as it is.
inline std::string shownMessage(const std::exception& e, const Translator& translate) {
    if (const auto* message = dynamic_cast<const MessageError*>(&e))
        return translate(message->text(), message->values());
    return translate(e.what());
}

// The program asked for something its state does not allow ("document too large").
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A file-system operation failed; the message names the step and the OS error.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tallivant
