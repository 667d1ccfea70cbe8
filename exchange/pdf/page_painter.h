#pragma once

#include "page_layout.h"

class QPagedPaintDevice;
class QPainter;

#include <QPointF>

namespace tallivant {

// Paints one laid-out page with `painter`, whose coordinates must be points from the paper's top
// left corner.
void paintPage(const DocumentLayout& layout, const LaidOutPage& page, QPainter& painter);

// Paints every page on `device`, one device page per laid-out page, at its true size: the device
// is set to A4 portrait, and whatever margins it keeps are taken off so that the layout's own
// margins hold. Works on the PDF writer and on a printer alike. `shift` moves everything by that
// many points. False when the device cannot be painted on.
bool paintPages(const DocumentLayout& layout, QPagedPaintDevice& device, QPointF shift = {});

} // namespace tallivant
