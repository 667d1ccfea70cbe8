#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace tallivant::l10n {
class Localization;
}

namespace tallivant::screens {

class Page;

// What the shell offers the pages it shows. Pages never reach the main window any other way.
class Navigator {
public:
    virtual ~Navigator() = default;
    // Shows `page` over the home screen (or over the page on top) and takes ownership of it.
    virtual void pushPage(Page* page) = 0;
    // Closes `page` and everything stacked above it; the page is deleted later.
    virtual void closePage(Page* page) = 0;
    // A transient message in the message bar at the bottom of the window, already translated.
    virtual void showMessage(const QString& text) = 0;
    // The same with a button at its end (such as "Undo") that runs `action` once when pressed; such
    // a message stays longer. Where no button can be shown, the text alone is.
    virtual void showMessageWithAction(const QString& text, const QString& actionLabel, std::function<void()> action) {
        (void)actionLabel;
        (void)action;
        showMessage(text);
    }
    // The window's interface language, for the pages that switch it; none where there is no
    // choice of language (a page shown on its own).
    virtual l10n::Localization* localization() const { return nullptr; }
};

// A full-window page (detail, form, report) stacked over the home screen. It brings its own top bar
// through the shell: the shell draws the back button and `title()`; Back and Esc close the page.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(Navigator& navigator, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_navigator(navigator) {}

    virtual QString title() const = 0;
    // Called after every change of the data; a page re-reads the store here.
    virtual void rebuild() {}
    // Called before Back or Esc closes the page; false keeps it open (for example while saving).
    virtual bool canClose() { return true; }
    // Widgets for the end of the page's top bar (Save, Edit, Delete). The shell asks when the page
    // is shown and again after each rebuild and each titleChanged(), and owns what it gets.
    virtual QList<QWidget*> barActions() { return {}; }

signals:
    void titleChanged();

protected:
    Navigator& navigator() const { return m_navigator; }

private:
    Navigator& m_navigator;
};

} // namespace tallivant::screens
