#pragma once

#include "page.h"
#include "page_factory.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QScrollArea;

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

// A dashboard card's figure: bold, in the card's colour, drawn smaller until it fits the width it
// has rather than cut off ("Rs 12,345,678.00" on a narrow card).
class FittedValue : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLargest = 28;
    static constexpr int kSmallest = 10;

    FittedValue(QString text, std::optional<QColor> colour, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    std::optional<QColor> colour() const { return m_colour; }
    // The pixel size the value is drawn at in the width it has now.
    int pixelSize() const;
    QFont fontAt(int pixels) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    std::optional<QColor> m_colour;
};

// The home section: the welcome card while the app holds no records at all (else the app's own
// actions), the figure cards in a grid, and the short lists with their first rows. It keeps no
// records; every rebuild reads the store afresh.
class DashboardPage : public Page {
    Q_OBJECT
public:
    using OpenDetail =
        std::function<Page*(Navigator&, AppController&, const std::string& table, const std::string& id)>;

    DashboardPage(Navigator& navigator, AppController& controller, OpenDetail openDetail,
                  std::function<void(int)> selectSection, QWidget* parent = nullptr);

    QString title() const override;
    void rebuild() override;

    // What the buttons do.
    void runAppAction(const std::string& actionId);
    void trySampleData();
    void startWithOwnRecords();

    // Cards per row of the grid for the width it has.
    static int cardColumns(int width, int cardCount);
    // Rows a dashboard list shows before "and {n} more".
    static constexpr int kListRows = 8;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppController& m_c;
    OpenDetail m_openDetail;
    std::function<void(int)> m_selectSection;
    QScrollArea* m_scroll;
    QGridLayout* m_grid = nullptr;
    std::vector<QWidget*> m_cards;
    int m_columns = 0;
    bool m_actionRunning = false;

    QWidget* buildBody();
    QWidget* buildWelcome(QWidget* body);
    QWidget* buildActions();
    void buildCards(QWidget* body);
    QWidget* buildList(std::size_t index);
    void placeCards();
    int availableWidth() const;
};

} // namespace tallivant::screens
