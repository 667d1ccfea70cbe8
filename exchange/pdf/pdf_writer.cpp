/*
 * Paints an already laid-out document into a PDF held in memory and then patches the finished
 * bytes; buildPdf only puts the layout step in front.
 */
#include "pdf_writer.h"

#include "core/translate.h"
#include "page_painter.h"
#include "pdf_fixups.h"

#include <QBuffer>
#include <QPdfWriter>
#include <stdexcept>

namespace tallivant {

QByteArray writePdf(const DocumentLayout& layout) {
    QByteArray bytes;
    {
        // Both objects write into `bytes`, so they must be gone, the writer first, before the
        // corrections below edit it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(layout.title);
        writer.setCreator(QStringLiteral("Tallivant"));
        // At the resolution the text was measured at.
        writer.setResolution(kLayoutDpi);
        if (!paintPages(layout, writer, QPointF(0, kRoundedA4Height - page::kHeight)))
            throw std::runtime_error(uiText("The PDF could not be written."));
    }
    exactA4PageBox(bytes);
    tagSubsetFonts(bytes);
    ideographsForRadicals(bytes);
    return bytes;
}

QByteArray buildPdf(const Letterhead& letterhead, const PrintDocument& doc) {
    return writePdf(layoutDocument(letterhead, doc, documentFontCache().fonts()));
}

} // namespace tallivant
