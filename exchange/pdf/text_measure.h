#pragma once

#include "page_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallivant {

QString qtext(const std::string& text);
// A table cell's text, cut after kMaxCellCharacters with an ellipsis: a name of a megabyte would
// otherwise fill pages, and breaking one long word into lines costs the square of its length.
inline constexpr qsizetype kMaxCellCharacters = 2000;
QString cellText(const std::string& text);

// One measured line of text.
struct Line {
    QString text;
    double width = 0;
};
using Lines = std::vector<Line>;

// Measures and breaks document text in points, with the document fonts of each text style (made
// once per document).
class TextMeasure {
public:
    explicit TextMeasure(const std::optional<DocumentFontSet>& fonts);

    double width(const QString& text, TextStyle style);
    double lineHeight(TextStyle style);
    double ascent(TextStyle style);

    // The text broken into lines no wider than `available`: at its own line breaks, then between
    // words, and inside a word only when the word alone is wider. An empty text has no lines.
    Lines wrap(const QString& text, TextStyle style, double available);

    // The widest word of a text: what a column needs so that no word is broken.
    double widestWord(const QString& text, TextStyle style);

private:
    struct Entry {
        TextStyle style;
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
    };
    Entry& entry(TextStyle style);

    std::optional<DocumentFontSet> m_fonts;
    std::vector<Entry> m_cache;
};

} // namespace tallivant
