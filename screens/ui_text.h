#pragma once

#include "core/controller.h"
#include "core/errors.h"

#include <QGuiApplication>
#include <QString>
#include <string>
#include <string_view>

namespace tallivant::screens {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ss(const QString& text) {
    return text.toStdString();
}

// An English text in the interface language, its placeholders filled in.
inline QString shown(const AppController& c, std::string_view english, const TextValues& values = {}) {
    return qs(c.translate(english, values));
}

// A sentence about a table's records ("New {what}") in the interface language: worded whole for
// that table where the language has it so, else with the table's noun for "{what}".
inline QString shownSentence(const AppController& c, std::string_view pattern, std::string_view label,
                             const TextValues& values = {}) {
    return qs(c.translator().sentence(pattern, label, values));
}

// An error's message in the interface language (see shownMessage).
inline QString shownError(const AppController& c, const std::exception& e) {
    return qs(shownMessage(e, c.translator()));
}

// A value (a date, an amount, a name) inside right-to-left text keeps its own order: "04 Dec 2026"
// would read "Dec 2026 04". Isolated only while the window is right to left; unchanged otherwise.
inline QString isolatedValue(const QString& value) {
    if (QGuiApplication::layoutDirection() != Qt::RightToLeft || value.isEmpty()) return value;
    return QChar(0x2068) + value + QChar(0x2069); // first-strong isolate ... pop directional isolate
}

// The "{what}" of a screen text: a table label in the form it takes inside a sentence.
inline std::string what(const AppController& c, const std::string& label) {
    return c.tableNoun(label);
}

} // namespace tallivant::screens
