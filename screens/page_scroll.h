#pragma once

class QScrollArea;
class QWidget;

namespace tallivant::screens {

// A frameless scroll area that fills `page`; the page puts its body into it.
QScrollArea* fillWithScrollArea(QWidget* page);

// Shows `body` in place of the scroll area's old one. The old body may hold the button or menu whose
// press led here, so it is hidden at once and deleted once control is back in the event loop.
void replaceScrollBody(QScrollArea* scroll, QWidget* body);

} // namespace tallivant::screens
