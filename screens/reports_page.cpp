/*
 * Lists the reports of the definition as clickable cards in a scroll area, and shows an empty
 * state for sections that have nothing of their own to show. Activating a card asks the page
 * factory for that report's page and hands it to the navigator, so no report is built before it is
 * chosen. The cards and their texts are made once in the constructor, while the page title is
 * translated again at each call.
 */
#include "reports_page.h"

#include "card.h"
#include "core/controller.h"
#include "empty_state.h"
#include "icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A card that opens something when clicked or when Enter is pressed on it.
class ClickableCard : public Card {
public:
    ClickableCard(std::function<void()> onClick, QWidget* parent)
        : Card(parent)
        , m_onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release counts only while the pointer is still over the card, so dragging off it
        // before letting go cancels the click.
        if (rect().contains(event->position().toPoint())) m_onClick();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Key_Return is the main Enter key and Key_Enter the one on the keypad. Other keys go on
        // to the base class instead of being swallowed here.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            m_onClick();
        else
            Card::keyPressEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

ReportsPage::ReportsPage(Navigator& navigator, AppController& controller, const PageFactory& pages, QWidget* parent)
    : Page(navigator, parent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("reports"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    const Theme& t = theme();
    for (const ReportDef& report : controller.definition().reports) {
        // The click handler takes its own copy of the id, so it does not depend on the loop's
        // reference.
        const std::string id = report.id;
        auto* card = new ClickableCard(
            [this, &pages, id] {
                // The factory is captured by reference and must outlive this page. Its report
                // function may be unset or may return null; in either case the click does nothing.
                if (!pages.report) return;
                if (Page* page = pages.report(this->navigator(), m_controller, id)) this->navigator().pushPage(page);
            },
            body);
        card->setObjectName(QStringLiteral("report-%1").arg(qs(id)));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(16);
        row->addWidget(iconLabel(QStringLiteral("insert_chart"), t.colour(Role::primary), 24));
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* title = new QLabel(qs(controller.translate(report.title)));
        title->setStyleSheet(QStringLiteral("font-size: 16px;"));
        auto* description = new QLabel(qs(controller.translate(report.description)));
        description->setProperty("role", "muted");
        description->setWordWrap(true);
        text->addWidget(title);
        text->addWidget(description);
        row->addLayout(text, 1);
        row->addWidget(iconLabel(QStringLiteral("chevron_right"), t.colour(Role::onSurfaceVariant), 24));
        column->addWidget(card);
    }
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading over
    // the page.
    column->addStretch(1);
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

QString ReportsPage::title() const {
    return qs(m_controller.translate("Reports"));
}

PlaceholderPage::PlaceholderPage(Navigator& navigator, const QString& title, const QString& icon,
                                 const QString& message, QWidget* parent)
    : Page(navigator, parent)
    , m_title(title) {
    setObjectName(QStringLiteral("placeholder"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new EmptyState(icon, title, message, this));
}

} // namespace tallivant::screens
