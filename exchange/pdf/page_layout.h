#pragma once

#include "core/report_table.h"
#include "document_fonts.h"
#include "letterhead.h"

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace tallivant {

// The page geometry of every printed document, in points: A4 portrait and its margins.
namespace page {
inline constexpr double kWidth = 595.275590551181;
inline constexpr double kHeight = 841.8897637795275;
inline constexpr double kMarginLeft = 36;
inline constexpr double kMarginTop = 36;
inline constexpr double kMarginRight = 36;
inline constexpr double kMarginBottom = 30;
inline constexpr double kContentWidth = kWidth - kMarginLeft - kMarginRight;
} // namespace page

// The document colours.
namespace ink {
inline const QColor kAccent{0x0B, 0x6E, 0x99};
inline const QColor kMuted{0x66, 0x70, 0x85};
inline const QColor kRule{0xD0, 0xD8, 0xE2};
inline const QColor kText{Qt::black};
inline const QColor kOnAccent{Qt::white};
} // namespace ink

struct TextStyle {
    int size = 9; // points
    bool bold = false;
    bool operator==(const TextStyle&) const = default;
};

// One line of text, placed: `origin` is the left end of its baseline. Lines are measured and
// broken when the page is laid out; painting only places them.
struct PlacedText {
    QPointF origin;
    QString text;
    TextStyle style;
    QColor colour;
};

struct PlacedRule {
    QLineF line;
    double width = 0;
    QColor colour;
};

struct PlacedFill {
    QRectF rect;
    QColor colour;
};

// A stroked rectangle with rounded corners (the totals box).
struct PlacedFrame {
    QRectF rect;
    double radius = 0;
    double width = 0;
    QColor colour;
};

// Everything on one page, in points from the paper's top left corner; painted fills first, then
// rules and frames, then text.
struct LaidOutPage {
    std::vector<PlacedFill> fills;
    std::vector<PlacedRule> rules;
    std::vector<PlacedFrame> frames;
    std::vector<PlacedText> texts;
};

// A document laid out once, ready to paint on any paged device (the PDF writer, a printer) without
// being laid out again.
struct DocumentLayout {
    QString title;
    std::optional<DocumentFontSet> fonts;
    std::vector<LaidOutPage> pages;
};

// Lays out the letterhead, the page header and footer on every page and the body flowing over as
// many pages as it needs. Needs a QGuiApplication (fonts are measured).
DocumentLayout layoutDocument(const Letterhead& letterhead, const PrintDocument& doc,
                              const std::optional<DocumentFontSet>& fonts);

} // namespace tallivant
