#pragma once

#include "page.h"
#include "page_factory.h"

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

// The "Reports" section: one card per report of the declaration; choosing one opens its page.
class ReportsPage : public Page {
    Q_OBJECT
public:
    ReportsPage(Navigator& navigator, AppController& controller, const PageFactory& pages, QWidget* parent = nullptr);
    QString title() const override;

private:
    AppController& m_controller;
};

// A section whose screen comes later: its name and a line saying so.
class PlaceholderPage : public Page {
    Q_OBJECT
public:
    PlaceholderPage(Navigator& navigator, const QString& title, const QString& icon, const QString& message,
                    QWidget* parent = nullptr);
    QString title() const override { return m_title; }

private:
    QString m_title;
};

} // namespace tallivant::screens
