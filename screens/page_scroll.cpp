/*
 * Gives a page its scroll area and swaps the body inside it.
 */
#include "page_scroll.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tallivant::screens {

QScrollArea* fillWithScrollArea(QWidget* page) {
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return scroll;
}

void replaceScrollBody(QScrollArea* scroll, QWidget* body) {
    // The old body is taken out first because setWidget() would delete it at once, possibly during
    // its own click.
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(body);
}

} // namespace tallivant::screens
