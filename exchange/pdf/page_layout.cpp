/*
 * Turns a document into pages of positioned texts, rules, fills and frames, without drawing any of
 * them. Composer measures the header and footer first, since their heights fix the band left for
 * the body. The body blocks then flow down that band: each one measures itself, asks for a new
 * page if it does not fit, places its parts at m_y and moves m_y below itself. Headers and footers
 * are added last, when the number of pages is known. Text is wrapped before it is placed, so
 * heights are known before a page break is decided.
 */
#include "page_layout.h"

#include "text_measure.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tallivant {

namespace {

// Slack for comparing sums of doubles: a block that fills the page exactly must not move to the
// next one because of a rounding error.
constexpr double kEpsilon = 1e-6;

// Header and footer.
constexpr double kHeaderColumnGap = 16;
constexpr double kSpaceAboveHeaderRule = 10;
constexpr double kHeaderRuleWidth = 2;
constexpr double kSpaceBelowHeaderRule = 14;
constexpr double kFooterColumnGap = 16;
constexpr double kSpaceAboveFooter = 10;
// The right column of the header takes its widest text, but never so much that the business name
// is squeezed into a sliver.
constexpr double kHeaderRightShare = 0.6;

// Body.
constexpr double kInfoLabelWidth = 120;
constexpr double kInfoLabelGap = 8;
constexpr double kInfoSpace = 2;
constexpr double kSectionSpaceAbove = 12;
constexpr double kSectionSpaceBelow = 4;
constexpr double kCellInsetX = 5;
constexpr double kCellInsetY = 4;
constexpr double kRowRuleWidth = 0.5;
constexpr double kTotalsSpaceAbove = 12;
constexpr double kTotalsWidth = 240;
constexpr double kTotalsInset = 8;
constexpr double kTotalsBorder = 1;
constexpr double kTotalsRadius = 4;
constexpr double kTotalsValueShare = 0.6;
constexpr double kTotalsColumnGap = 8;
constexpr double kSignaturesSpaceAbove = 50;
constexpr double kSignatureWidth = 150;
constexpr double kSignatureGap = 8;
constexpr double kSignatureRuleWidth = 0.7;
constexpr double kSignatureCaptionSpace = 4;

constexpr TextStyle kBusiness{16, true};
constexpr TextStyle kSmall{9, false};
constexpr TextStyle kTitle{13, true};
constexpr TextStyle kSubtitle{10, false};
constexpr TextStyle kFooter{8, false};
constexpr TextStyle kInfo{10, false};
constexpr TextStyle kSectionTitle{11, true};
constexpr TextStyle kHeaderCell{9, true};
constexpr TextStyle kCell{9, false};
constexpr TextStyle kTotalsLabel{10, false};
constexpr TextStyle kTotalsValue{10, true};

enum class Align { left, right, centre };

// One table prepared for placing: column widths and every cell already broken into lines.
struct PreparedTable {
    // Full widths, with the inset on both sides included: a column 100 wide gives its text 90.
    std::vector<double> columnWidths;
    std::vector<Lines> header;
    std::vector<std::vector<Lines>> rows; // body rows, then the totals row
    // Borrowed from the section, which must outlive the table.
    const std::set<int>* rightAligned = nullptr;
};

// Good for one document and one call of compose(), which moves the pages out. The letterhead and
// the document are held by reference and must stay alive until then.
class Composer {
public:
    Composer(const Letterhead& letterhead, const PrintDocument& doc, const std::optional<DocumentFontSet>& fonts)
        : m_letterhead(letterhead)
        , m_doc(doc)
        , m_measure(fonts) {}

    std::vector<LaidOutPage> compose() {
        // Laid out once on a scratch page: its height is needed before the body starts, and its
        // parts are copied to the finished pages later.
        LaidOutPage header;
        m_bodyTop = layoutHeader(header);
        const double footerHeight = prepareFooter();
        // The footer hangs from the bottom margin and grows upwards, so a longer footer note
        // leaves less room for the body on each page.
        m_footerTop = page::kHeight - page::kMarginBottom - footerHeight;
        m_bodyBottom = m_footerTop - kSpaceAboveFooter;

        newPage();
        layoutInfo();
        for (const PrintSection& section : m_doc.sections)
            layoutSection(section);
        layoutTotals();
        layoutSignatures();

        // "Page 2 of 5" needs the final count, so numbering waits until the last body block has
        // been placed.
        const int count = static_cast<int>(m_pages.size());
        for (int i = 0; i < count; ++i) {
            LaidOutPage& p = m_pages[static_cast<std::size_t>(i)];
            append(p, header);
            layoutFooter(p, i + 1, count);
        }
        return std::move(m_pages);
    }

private:
    static double left() { return page::kMarginLeft; }
    static double contentWidth() { return page::kContentWidth; }

    // The reference goes stale when newPage() grows the vector, so ask again after anything that
    // may break the page.
    LaidOutPage& current() { return m_pages.back(); }
    void newPage() {
        m_pages.emplace_back();
        m_y = m_bodyTop;
    }
    // True also for a block that ends exactly at the body's bottom edge.
    bool fits(double height) const { return m_y + height <= m_bodyBottom + kEpsilon; }
    bool atPageTop() const { return m_y <= m_bodyTop + kEpsilon; }
    // Starts a new page when a block of `height` does not fit on this one. A block taller than a
    // whole page stays where it starts: a new page would not hold it either.
    void keep(double height) {
        if (!fits(height) && !atPageTop()) newPage();
    }

    static void append(LaidOutPage& to, const LaidOutPage& from) {
        to.fills.insert(to.fills.end(), from.fills.begin(), from.fills.end());
        to.rules.insert(to.rules.end(), from.rules.begin(), from.rules.end());
        to.frames.insert(to.frames.end(), from.frames.begin(), from.frames.end());
        to.texts.insert(to.texts.end(), from.texts.begin(), from.texts.end());
    }

    // Places `lines` from `top` in a column from x (absolute) `width` wide; gives the height used.
    double place(LaidOutPage& p, const Lines& lines, std::size_t from, std::size_t count, double x, double top,
                 double width, TextStyle style, const QColor& colour, Align align) {
        // `top` is the upper edge of the first line, while texts are stored by their baseline,
        // hence the added ascent.
        const double height = m_measure.lineHeight(style);
        const double ascent = m_measure.ascent(style);
        double y = top;
        // Stops at the end of `lines` even when `count` asks for more: in a row five lines high, a
        // cell of two lines places two and leaves the rest blank.
        for (std::size_t i = from; i < from + count && i < lines.size(); ++i) {
            const Line& line = lines[i];
            double lineX = x;
            if (align == Align::right) lineX = x + width - line.width;
            if (align == Align::centre) lineX = x + (width - line.width) / 2;
            // An empty line stores no text but still takes its height, so blank lines in a text
            // are kept.
            if (!line.text.isEmpty()) p.texts.push_back({QPointF(lineX, y + ascent), line.text, style, colour});
            y += height;
        }
        return y - top;
    }
    double place(LaidOutPage& p, const Lines& lines, double x, double top, double width, TextStyle style,
                 const QColor& colour, Align align = Align::left) {
        return place(p, lines, 0, lines.size(), x, top, width, style, colour, align);
    }

    // The business at the left, the document's title, subtitle and meta line at the right, then the
    // accent rule. The same on every page; gives where the body starts.
    double layoutHeader(LaidOutPage& p) {
        const QString business =
            m_letterhead.business.empty() ? QStringLiteral("Your business name") : qtext(m_letterhead.business);
        struct Item {
            QString text;
            TextStyle style;
            QColor colour;
        };
        // Collected before placing, because the column's width depends on its widest text and the
        // left column gets what remains.
        std::vector<Item> right;
        if (!m_doc.title.empty()) right.push_back({qtext(m_doc.title).toUpper(), kTitle, ink::kAccent});
        if (!m_doc.subtitle.empty()) right.push_back({qtext(m_doc.subtitle), kSubtitle, ink::kText});
        if (!m_doc.meta.empty()) right.push_back({qtext(m_doc.meta), kSmall, ink::kMuted});
        std::vector<Item> leftItems{{business, kBusiness, ink::kText}};
        if (!m_letterhead.address.empty()) leftItems.push_back({qtext(m_letterhead.address), kSmall, ink::kMuted});
        if (!m_letterhead.phone.empty()) leftItems.push_back({qtext(m_letterhead.phone), kSmall, ink::kMuted});

        double rightWidth = 0;
        for (const Item& item : right)
            for (const QString& paragraph : item.text.split(QLatin1Char('\n')))
                rightWidth = std::max(rightWidth, m_measure.width(paragraph, item.style));
        // With a content width of 500 the right column stops at 300 and wraps beyond that; the
        // left then has 500 - 300 - 16 = 184.
        rightWidth = std::min(rightWidth, contentWidth() * kHeaderRightShare);
        // Without any right-hand text the gap goes too, and the business details have the whole
        // width.
        const double leftWidth = contentWidth() - rightWidth - (right.empty() ? 0 : kHeaderColumnGap);

        const double top = page::kMarginTop;
        double leftBottom = top;
        for (const Item& item : leftItems)
            leftBottom += place(p, m_measure.wrap(item.text, item.style, leftWidth), left(), leftBottom, leftWidth,
                                item.style, item.colour);
        double rightBottom = top;
        const double rightX = left() + contentWidth() - rightWidth;
        for (const Item& item : right)
            rightBottom += place(p, m_measure.wrap(item.text, item.style, rightWidth), rightX, rightBottom, rightWidth,
                                 item.style, item.colour, Align::right);

        // The rule clears the taller of the two columns. The body then starts 10 + 2 + 14 = 26
        // below that column.
        const double ruleTop = std::max(leftBottom, rightBottom) + kSpaceAboveHeaderRule;
        // A line's thickness is spread evenly about its coordinate, so the rule is set half its
        // width down to start at ruleTop.
        const double ruleY = ruleTop + kHeaderRuleWidth / 2;
        p.rules.push_back({QLineF(left(), ruleY, left() + contentWidth(), ruleY), kHeaderRuleWidth, ink::kAccent});
        return ruleTop + kHeaderRuleWidth + kSpaceBelowHeaderRule;
    }

    // The footer note is wrapped once, beside room for the widest page number a document may
    // reach; gives the footer's height.
    double prepareFooter() {
        m_pageNumberWidth = m_measure.width(QStringLiteral("Page 88888 of 88888"), kFooter);
        const double noteWidth = contentWidth() - m_pageNumberWidth - kFooterColumnGap;
        m_footerNote = m_measure.wrap(qtext(m_letterhead.footer), kFooter, noteWidth);
        const double lineHeight = m_measure.lineHeight(kFooter);
        // At least one line high even if the note wraps to none, because the page number stands on
        // the first footer line.
        return std::max<double>(1, static_cast<double>(m_footerNote.size())) * lineHeight;
    }

    void layoutFooter(LaidOutPage& p, int number, int count) {
        place(p, m_footerNote, left(), m_footerTop, contentWidth() - m_pageNumberWidth - kFooterColumnGap, kFooter,
              ink::kMuted);
        const QString text = QStringLiteral("Page %1 of %2").arg(number).arg(count);
        // Built by hand as a single line instead of being wrapped, so the page number cannot
        // break. It shares the note's first line, at the right edge.
        const Lines numbering{{text, m_measure.width(text, kFooter)}};
        place(p, numbering, left(), m_footerTop, contentWidth(), kFooter, ink::kMuted, Align::right);
    }

    void layoutInfo() {
        const double valueWidth = contentWidth() - kInfoLabelWidth;
        const double lineHeight = m_measure.lineHeight(kInfo);
        for (const auto& [label, value] : m_doc.info) {
            // Wrapped to 112 of the label column's 120, which keeps a long label 8 away from its
            // value.
            const Lines labelLines = m_measure.wrap(qtext(label), kInfo, kInfoLabelWidth - kInfoLabelGap);
            const Lines valueLines = m_measure.wrap(qtext(value), kInfo, valueWidth);
            // The side with more lines sets the height: a label of one line beside a value of
            // three makes a row of three lines plus 2 above and 2 below.
            const double lines = static_cast<double>(std::max<std::size_t>({1, labelLines.size(), valueLines.size()}));
            const double height = kInfoSpace + lines * lineHeight + kInfoSpace;
            // Must come before current() and m_y are used below, since it may start a new page.
            // Label and value stay together on one page.
            keep(height);
            place(current(), labelLines, left(), m_y + kInfoSpace, kInfoLabelWidth, kInfo, ink::kMuted);
            place(current(), valueLines, left() + kInfoLabelWidth, m_y + kInfoSpace, valueWidth, kInfo, ink::kText);
            m_y += height;
        }
    }

    // Columns take their content's width, stretched to fill the page. When the content is wider,
    // columns give way in steps until the table fits: first header texts wrap (a body cell stays
    // on one line), then body texts wrap between words, then header words break (a code such as
    // "EMP-0001" must stay readable before a heading does), then body words break down to the
    // width of their heading's widest word, and only then anywhere.
    std::vector<double> columnWidths(const PrintSection& section) {
        // The headers decide how many columns there are: cells beyond them are ignored, and a
        // shorter row leaves its last columns empty.
        const std::size_t columns = section.headers.size();
        const double padding = 2 * kCellInsetX;
        auto paragraphs = [](const std::string& text) { return cellText(text).split(QLatin1Char('\n')); };
        // Per column: the widest header text and word, the widest body text and word.
        std::vector<double> headerWhole(columns, 0), headerWord(columns, 0), bodyWhole(columns, 0),
            bodyWord(columns, 0);
        for (std::size_t i = 0; i < columns; ++i)
            for (const QString& paragraph : paragraphs(section.headers[i])) {
                headerWhole[i] = std::max(headerWhole[i], m_measure.width(paragraph, kHeaderCell));
                headerWord[i] = std::max(headerWord[i], m_measure.widestWord(paragraph, kHeaderCell));
            }
        auto measureRow = [&](const std::vector<std::string>& row) {
            for (std::size_t i = 0; i < columns && i < row.size(); ++i) {
                if (row[i].empty()) continue;
                for (const QString& paragraph : paragraphs(row[i])) {
                    const double whole = m_measure.width(paragraph, kCell);
                    if (whole > bodyWhole[i]) bodyWhole[i] = whole;
                    // A word is never wider than its text: only texts wider than the widest word so
                    // far are split into words.
                    if (whole > bodyWord[i])
                        bodyWord[i] = std::max(bodyWord[i], m_measure.widestWord(paragraph, kCell));
                }
            }
        };
        for (const auto& row : section.rows)
            measureRow(row);
        // The totals row is set in the same style as the body, so its cells count towards the
        // widths like any others.
        if (section.totalsRow) measureRow(*section.totalsRow);

        // Each entry holds one set of column widths, and no column grows from one entry to the
        // next. Take a heading 80 wide with a widest word of 30, over body text 200 wide with a
        // widest word of 40. With the insets of 10, the column goes 210, 210, 50, 50, 50, 40, 10.
        // If it must stay whole, it is 210 throughout.
        std::vector<std::vector<double>> steps(7, std::vector<double>(columns));
        for (std::size_t i = 0; i < columns; ++i) {
            // Amounts ("Rs 158,635"), numbers and dates never break: "Rs" above "158,635" reads as
            // two values. Their columns keep their widest cell at every step; texts give way.
            const bool whole =
                section.rightAligned.contains(static_cast<int>(i)) || section.keepWhole.contains(static_cast<int>(i));
            const double body = whole ? bodyWhole[i] : bodyWord[i];
            steps[0][i] = padding + std::max(headerWhole[i], bodyWhole[i]);
            steps[1][i] = padding + std::max(headerWord[i], bodyWhole[i]);
            steps[2][i] = padding + std::max(headerWord[i], body);
            steps[3][i] = padding + std::max(headerWord[i], body);
            steps[4][i] = padding + body;
            steps[5][i] = padding + (whole ? bodyWhole[i] : std::min(headerWord[i], bodyWord[i]));
            steps[6][i] = padding + (whole ? bodyWhole[i] : 0);
        }
        auto sum = [](const std::vector<double>& widths) {
            double total = 0;
            for (double w : widths)
                total += w;
            return total;
        };
        std::vector<double> widths(columns);
        const double width = contentWidth();
        // Everything fits unwrapped, so all columns grow by the same factor: 100 and 150 on a
        // width of 500 become 200 and 300.
        if (sum(steps[0]) <= width) {
            const double total = sum(steps[0]);
            for (std::size_t i = 0; i < columns; ++i)
                widths[i] = steps[0][i] * width / total;
            return widths;
        }
        for (std::size_t step = 1; step < steps.size(); ++step) {
            const std::vector<double>& narrow = steps[step];
            const std::vector<double>& wide = steps[step - 1];
            // Takes the first step that fits. The step before it was too wide, so the result lies
            // between the two: no column gets less than its narrow width, and the space left over
            // is handed out towards the wide ones.
            if (sum(narrow) > width) continue;
            // The columns that want least get all they want first, so that as few columns as
            // possible wrap; the rest share what is left in proportion to what they want.
            std::vector<std::size_t> order(columns);
            for (std::size_t i = 0; i < columns; ++i)
                order[i] = i;
            // The stable sort leaves columns that want equally much in table order, so the same
            // table gives the same widths each time.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return wide[a] - narrow[a] < wide[b] - narrow[b]; });
            // Say the width is 500, the narrow widths are 60, 100 and 200, and the columns want
            // 20, 150 and 250 more. The room is 140. The first gets its 20; the second wants more
            // than the 120 left, so the last two share it as 45 and 75. The widths become 80, 145
            // and 275, which add up to 500.
            double room = width - sum(narrow);
            widths = narrow;
            std::size_t next = 0;
            for (; next < columns && wide[order[next]] - narrow[order[next]] <= room; ++next) {
                room -= wide[order[next]] - narrow[order[next]];
                widths[order[next]] = wide[order[next]];
            }
            // The sum of the unmet wishes is the divisor for sharing the room; the test for zero
            // below keeps it from dividing by nothing.
            double wanted = 0;
            for (std::size_t k = next; k < columns; ++k)
                wanted += wide[order[k]] - narrow[order[k]];
            for (std::size_t k = next; k < columns; ++k)
                widths[order[k]] += wanted > 0 ? (wide[order[k]] - narrow[order[k]]) * room / wanted : 0;
            // What is left over when every column has all it wants goes to all in proportion.
            if (next == columns && room > 0) {
                const double total = sum(widths);
                for (double& w : widths)
                    w += w * room / total;
            }
            return widths;
        }
        // Not even the insets fit: equal shares.
        std::fill(widths.begin(), widths.end(), width / static_cast<double>(columns));
        // Columns marked to stay whole end here too when together they are wider than the page;
        // their cells are then wrapped to the equal share like the rest.
        return widths;
    }

    // Wraps every cell before anything is placed. The row heights are then known for the page
    // breaks, and a tall row can be split by line numbers without wrapping it again.
    PreparedTable prepareTable(const PrintSection& section) {
        PreparedTable table;
        table.columnWidths = columnWidths(section);
        table.rightAligned = &section.rightAligned;
        const std::size_t columns = section.headers.size();
        auto cells = [&](const std::vector<std::string>& row, TextStyle style) {
            // One entry per heading whatever the row's length, so that cell and column indexes
            // agree in placeRow. Cells the row lacks stay without lines.
            std::vector<Lines> out(columns);
            for (std::size_t i = 0; i < columns && i < row.size(); ++i)
                out[i] = m_measure.wrap(cellText(row[i]), style, table.columnWidths[i] - 2 * kCellInsetX);
            return out;
        };
        table.header = cells(section.headers, kHeaderCell);
        table.rows.reserve(section.rows.size() + 1);
        for (const auto& row : section.rows)
            table.rows.push_back(cells(row, kCell));
        // From here on the totals row is simply the last body row: it breaks across pages and is
        // ruled like the others.
        if (section.totalsRow) table.rows.push_back(cells(*section.totalsRow, kCell));
        return table;
    }

    static std::size_t lineCount(const std::vector<Lines>& cells) {
        // Starts at one so that a row of empty cells still has the height of a line.
        std::size_t most = 1;
        for (const Lines& cell : cells)
            most = std::max(most, cell.size());
        return most;
    }
    double rowHeight(std::size_t lines, TextStyle style) {
        return 2 * kCellInsetY + static_cast<double>(lines) * m_measure.lineHeight(style);
    }

    // Lines [from, from + count) of every cell of a row, as one row on the current page.
    void placeRow(const PreparedTable& table, const std::vector<Lines>& cells, std::size_t from, std::size_t count,
                  bool header) {
        // Must match the style the cells were wrapped in, or the heights and line widths would no
        // longer agree with the text.
        const TextStyle style = header ? kHeaderCell : kCell;
        const double height = rowHeight(count, style);
        LaidOutPage& p = current();
        if (header) p.fills.push_back({QRectF(left(), m_y, contentWidth(), height), ink::kAccent});
        double x = left();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const double width = table.columnWidths[i];
            // Headings follow their column's alignment, so a heading over right-aligned amounts
            // stands at the right as well.
            const Align align = table.rightAligned->contains(static_cast<int>(i)) ? Align::right : Align::left;
            place(p, cells[i], from, count, x + kCellInsetX, m_y + kCellInsetY, width - 2 * kCellInsetX, style,
                  header ? ink::kOnAccent : ink::kText, align);
            x += width;
        }
        m_y += height;
        if (!header) {
            // Drawn inside the row's last half unit, so the rule adds nothing to the height that
            // was checked against the page.
            const double ruleY = m_y - kRowRuleWidth / 2;
            p.rules.push_back({QLineF(left(), ruleY, left() + contentWidth(), ruleY), kRowRuleWidth, ink::kRule});
        }
    }

    void layoutSection(const PrintSection& section) {
        std::optional<Lines> title;
        // Stays zero without a title, so the sums below hold for both cases.
        double titleHeight = 0;
        if (section.title) {
            title = m_measure.wrap(qtext(*section.title), kSectionTitle, contentWidth());
            titleHeight =
                kSectionSpaceAbove +
                static_cast<double>(std::max<std::size_t>(1, title->size())) * m_measure.lineHeight(kSectionTitle) +
                kSectionSpaceBelow;
        }
        if (section.headers.empty()) {
            // Nothing to tabulate: the heading alone.
            if (title) {
                keep(titleHeight);
                place(current(), *title, left(), m_y + kSectionSpaceAbove, contentWidth(), kSectionTitle, ink::kAccent);
                m_y += titleHeight;
            }
            return;
        }
        const PreparedTable table = prepareTable(section);
        const double headerHeight = rowHeight(lineCount(table.header), kHeaderCell);
        // Measured at its full height. A table without rows asks only for room for its title and
        // header.
        const double firstRow = table.rows.empty() ? 0 : rowHeight(lineCount(table.rows.front()), kCell);
        // A heading and a header row never end a page without a row under them.
        keep(titleHeight + headerHeight + firstRow);
        if (title) {
            place(current(), *title, left(), m_y + kSectionSpaceAbove, contentWidth(), kSectionTitle, ink::kAccent);
            m_y += titleHeight;
        }
        placeRow(table, table.header, 0, lineCount(table.header), true);
        const double lineHeight = m_measure.lineHeight(kCell);

        // Repeats the column headings but not the section title. It leaves m_y exactly one header
        // height below the body's top, which is how the loop below recognises a fresh page.
        auto continueOnNewPage = [&] {
            newPage();
            placeRow(table, table.header, 0, lineCount(table.header), true);
        };
        for (const auto& cells : table.rows) {
            const std::size_t lines = lineCount(cells);
            // Lines of this row already placed. It stays zero unless the row has to be split.
            std::size_t done = 0;
            while (done < lines) {
                const std::size_t rest = lines - done;
                if (fits(rowHeight(rest, kCell))) {
                    placeRow(table, cells, done, rest, false);
                    break;
                }
                // Rows move whole to the next page; only a row taller than a whole page is split,
                // between its lines, so that none of it is lost.
                const double freshRoom = m_bodyBottom - (m_bodyTop + headerHeight);
                // True when the page holds only the repeated header. Another page would offer no
                // more room, so the loop must place something here instead of breaking again
                // without end.
                const bool freshPage = m_y <= m_bodyTop + headerHeight + kEpsilon;
                if (rowHeight(rest, kCell) <= freshRoom + kEpsilon && !freshPage) {
                    continueOnNewPage();
                    continue;
                }
                const double room = m_bodyBottom - m_y - 2 * kCellInsetY;
                std::size_t fitting = room > 0 ? static_cast<std::size_t>(std::floor(room / lineHeight + kEpsilon)) : 0;
                // Not one line fits under what is already on this page, so the split starts on the
                // next one.
                if (fitting == 0 && !freshPage) {
                    continueOnNewPage();
                    continue;
                }
                // At least one line is placed even if the page is too low for it, so the loop
                // always gets further; never more than the row has left.
                fitting = std::clamp<std::size_t>(fitting, 1, rest);
                placeRow(table, cells, done, fitting, false);
                // A row of 100 lines, with space for 20 here and 45 on a fresh page, is placed as
                // 20, 45 and 35. A row of 40 lines in the same spot would have moved to the next
                // page whole.
                done += fitting;
                if (done < lines) continueOnNewPage();
            }
        }
    }

    void layoutTotals() {
        if (m_doc.totals.empty()) return;
        // The border and inset take 9 on each side, which leaves 222 of the 240 for text.
        const double inner = kTotalsWidth - 2 * (kTotalsBorder + kTotalsInset);
        const double lineHeight = std::max(m_measure.lineHeight(kTotalsLabel), m_measure.lineHeight(kTotalsValue));
        struct Pair {
            Lines label;
            Lines value;
            double valueWidth;
        };
        std::vector<Pair> pairs;
        double height = 2 * (kTotalsBorder + kTotalsInset);
        for (const auto& [label, value] : m_doc.totals) {
            const QString valueText = qtext(value);
            // The value takes its natural width up to 60% of the inside, 133.2. A value 60 wide
            // leaves the label 222 - 60 - 8 = 154; one 200 wide is wrapped at 133.2 and leaves the
            // label 80.8.
            const double valueWidth = std::min(m_measure.width(valueText, kTotalsValue), inner * kTotalsValueShare);
            Pair pair{m_measure.wrap(qtext(label), kTotalsLabel, inner - valueWidth - kTotalsColumnGap),
                      m_measure.wrap(valueText, kTotalsValue, valueWidth), valueWidth};
            height +=
                static_cast<double>(std::max<std::size_t>({1, pair.label.size(), pair.value.size()})) * lineHeight;
            pairs.push_back(std::move(pair));
        }
        // The box is never split. The space above it is part of the check and is kept even at the
        // top of a new page.
        keep(kTotalsSpaceAbove + height);
        m_y += kTotalsSpaceAbove;
        const double x = left() + contentWidth() - kTotalsWidth;
        // The outline is centred on its rectangle, which is therefore drawn half a border inside:
        // 239 wide, starting 0.5 in, so that the outer edge measures exactly 240.
        const double half = kTotalsBorder / 2;
        current().frames.push_back({QRectF(x + half, m_y + half, kTotalsWidth - kTotalsBorder, height - kTotalsBorder),
                                    kTotalsRadius, kTotalsBorder, ink::kRule});
        double y = m_y + kTotalsBorder + kTotalsInset;
        const double innerX = x + kTotalsBorder + kTotalsInset;
        for (const Pair& pair : pairs) {
            place(current(), pair.label, innerX, y, inner - pair.valueWidth - kTotalsColumnGap, kTotalsLabel,
                  ink::kText);
            place(current(), pair.value, innerX + inner - pair.valueWidth, y, pair.valueWidth, kTotalsValue, ink::kText,
                  Align::right);
            // The same sum as when the height was added up; if the two differ, the pairs no longer
            // fill the frame evenly.
            y += static_cast<double>(std::max<std::size_t>({1, pair.label.size(), pair.value.size()})) * lineHeight;
        }
        m_y += height;
    }

    // Captions spread across the width: the first at the left edge, the last at the right edge.
    void layoutSignatures() {
        const auto& captions = m_doc.signatures;
        if (captions.empty()) return;
        const double n = static_cast<double>(captions.size());
        // At most 150 each, less when many must share the line. With a content width of 500, three
        // captions get 150, while four get (500 - 24) / 4 = 119.
        const double width = std::min(kSignatureWidth, (contentWidth() - (n - 1) * kSignatureGap) / n);
        std::vector<Lines> lines;
        std::size_t most = 1;
        for (const std::string& caption : captions) {
            lines.push_back(m_measure.wrap(qtext(caption), kSmall, width));
            // The longest caption sets the height of the block, while all the captions start at
            // the same level under their rules.
            most = std::max(most, lines.back().size());
        }
        const double height = kSignaturesSpaceAbove + kSignatureRuleWidth + kSignatureCaptionSpace +
                              static_cast<double>(most) * m_measure.lineHeight(kSmall);
        // Checked with the blank space above the rules included, so that space and captions stay
        // on one page.
        keep(height);
        const double ruleY = m_y + kSignaturesSpaceAbove + kSignatureRuleWidth / 2;
        const double captionTop = m_y + kSignaturesSpaceAbove + kSignatureRuleWidth + kSignatureCaptionSpace;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            // One caption stands at the left edge, which also avoids dividing by n - 1 = 0. Three
            // of 150 on a width of 500 start at 0, 175 and 350, and the last ends at 500.
            const double x =
                left() + (captions.size() == 1 ? 0 : static_cast<double>(i) * (contentWidth() - width) / (n - 1));
            current().rules.push_back({QLineF(x, ruleY, x + width, ruleY), kSignatureRuleWidth, ink::kMuted});
            place(current(), lines[i], x, captionTop, width, kSmall, ink::kMuted, Align::centre);
        }
        m_y += height;
    }

    const Letterhead& m_letterhead;
    const PrintDocument& m_doc;
    TextMeasure m_measure;
    std::vector<LaidOutPage> m_pages;
    // This and the next two are set once in compose(), before the first newPage(), and are the
    // same for all pages of the document.
    double m_bodyTop = 0;
    double m_bodyBottom = 0;
    double m_footerTop = 0;
    // The top of the next block on the current page. newPage() sets it back to m_bodyTop, and the
    // layout methods move it down by the height they used.
    double m_y = 0;
    // Set with m_footerNote by prepareFooter(), which must run before layoutFooter().
    double m_pageNumberWidth = 0;
    Lines m_footerNote;
};

} // namespace

DocumentLayout layoutDocument(const Letterhead& letterhead, const PrintDocument& doc,
                              const std::optional<DocumentFontSet>& fonts) {
    DocumentLayout layout;
    layout.title = qtext(doc.title);
    // Kept with the pages because their positions and line breaks hold only for the fonts they
    // were measured with.
    layout.fonts = fonts;
    layout.pages = Composer(letterhead, doc, fonts).compose();
    return layout;
}

} // namespace tallivant
