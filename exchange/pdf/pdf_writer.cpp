#include "pdf_writer.h"

#include "page_painter.h"

#include <QBuffer>
#include <QPdfWriter>
#include <stdexcept>

namespace tallivant {

namespace {

// Qt writes the page box in whole points, 595 x 842, where A4 is 595.2756 x 841.8898. The exact
// box is written over Qt's in place: both texts have the same length, so no offset in the file
// moves. Qt places the content from the top of its 842-point page; the painting is shifted by the
// difference so that the margins hold on the exact page.
const QByteArray kRoundedPageBox = "/MediaBox [0 0 595.000000 842.000000]";
const QByteArray kExactPageBox = "/MediaBox [0 0 595.275591 841.889764]";
static_assert(sizeof "/MediaBox [0 0 595.000000 842.000000]" == sizeof "/MediaBox [0 0 595.275591 841.889764]");
constexpr double kRoundedPageHeight = 842;

} // namespace

QByteArray writePdf(const DocumentLayout& layout) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(layout.title);
        writer.setCreator(QStringLiteral("Tallivant"));
        // At the resolution the text was measured at.
        writer.setResolution(kLayoutDpi);
        if (!paintPages(layout, writer, QPointF(0, kRoundedPageHeight - page::kHeight)))
            throw std::runtime_error("The PDF could not be written.");
    }
    bytes.replace(kRoundedPageBox, kExactPageBox);
    return bytes;
}

QByteArray buildPdf(const Letterhead& letterhead, const PrintDocument& doc) {
    return writePdf(layoutDocument(letterhead, doc, documentFontCache().fonts()));
}

} // namespace tallivant
