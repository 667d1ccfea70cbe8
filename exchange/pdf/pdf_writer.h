#pragma once

#include "core/report_table.h"
#include "letterhead.h"
#include "page_layout.h"

#include <QByteArray>

namespace tallivant {

// The bytes of an A4 PDF of an already laid-out document, with the document's title as its title
// and the current time as its creation date. Fonts are embedded as subsets of the glyphs used.
QByteArray writePdf(const DocumentLayout& layout);

// Lays out and writes the document with the cached document fonts (the default font while they
// cannot be loaded). Needs a QGuiApplication.
QByteArray buildPdf(const Letterhead& letterhead, const PrintDocument& doc);

} // namespace tallivant
