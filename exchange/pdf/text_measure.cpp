/*
 * Converts UTF-8 to QString and measures and breaks text in the document fonts. Every measurement
 * goes through entry(), which makes a style's font and metrics at first use and keeps them in
 * m_cache. wrap() measures whole paragraphs with width() and hands only those that are too wide to
 * QTextLayout.
 */
#include "text_measure.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace tallivant {

namespace {

// Absorbs rounding, so text exactly as wide as the space stays on one line.
constexpr double kEpsilon = 1e-6;

} // namespace

QString qtext(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString cellText(const std::string& text) {
    // A UTF-8 byte yields at most one QChar, so this few bytes cannot exceed the limit.
    if (text.size() <= static_cast<std::size_t>(kMaxCellCharacters)) return qtext(text);
    // Only the start is converted: a character takes at most four bytes.
    std::size_t bytes = std::min(text.size(), static_cast<std::size_t>(kMaxCellCharacters) * 4 + 4);
    // Backs off continuation bytes so that the cut falls between characters.
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    QString cell = QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes));
    // Many bytes can still be few characters: 1500 two-byte letters take 3000 bytes and return
    // whole.
    if (cell.size() <= kMaxCellCharacters && bytes == text.size()) return cell;
    qsizetype keep = std::min(cell.size(), kMaxCellCharacters);
    // A surrogate pair straddling the limit is dropped whole, leaving 1999 units before the
    // ellipsis.
    if (keep > 0 && cell[keep - 1].isHighSurrogate()) --keep;
    cell.truncate(keep);
    cell += QChar(0x2026);
    return cell;
}

TextMeasure::TextMeasure(const std::optional<DocumentFontSet>& fonts)
    : m_fonts(fonts) {}

// The reference holds only until a new style is added, since push_back may move the entries.
TextMeasure::Entry& TextMeasure::entry(TextStyle style) {
    for (Entry& e : m_cache)
        if (e.style == style) return e;
    QFont font = documentFont(m_fonts, style.size, style.bold);
    auto metrics = std::make_unique<QFontMetricsF>(font, &measuringDevice());
    m_cache.push_back({style, std::move(font), std::move(metrics)});
    return m_cache.back();
}

double TextMeasure::width(const QString& text, TextStyle style) {
    return entry(style).metrics->horizontalAdvance(text);
}

double TextMeasure::lineHeight(TextStyle style) {
    return entry(style).metrics->lineSpacing();
}

double TextMeasure::ascent(TextStyle style) {
    return entry(style).metrics->ascent();
}

Lines TextMeasure::wrap(const QString& text, TextStyle style, double available) {
    Lines lines;
    if (text.isEmpty()) return lines;
    // Blank lines survive as empty lines of width 0: "a\n\nb" gives three.
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        paragraph.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        const double whole = width(paragraph, style);
        if (whole <= available + kEpsilon) {
            lines.push_back({paragraph, whole});
            continue;
        }
        QTextLayout layout(paragraph, entry(style).font, &measuringDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(available, 1.0));
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // Spaces at the break go before measuring, so the stored width fits the stored text.
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            lines.push_back({part, width(part, style)});
        }
        layout.endLayout();
    }
    return lines;
}

double TextMeasure::widestWord(const QString& text, TextStyle style) {
    double widest = 0;
    qsizetype start = 0;
    // Runs one step past the end to close the last word: "ab cde" ends its second at i = 6.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace()) continue;
        if (i > start) widest = std::max(widest, width(text.mid(start, i - start), style));
        start = i + 1;
    }
    return widest;
}

} // namespace tallivant
