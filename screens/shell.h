#pragma once

#include "core/controller.h"
#include "page.h"
#include "page_factory.h"
#include "platform/link_opener.h"
#include "rail.h"
#include "theme.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <future>
#include <optional>
#include <string>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace tallivant::screens {

class Drawer;
class MessageBar;
class TopBar;

// What the window offers beyond the controller; a test leaves out what it does not drive.
struct ShellServices {
    // The interface language: the top bar's language menu and the settings' drop-down. None: the
    // window stays English and offers no choice.
    l10n::Localization* localization = nullptr;
    // The update check, asked once the home screen is first built: the newer version when there is
    // one. None: no check and no update button.
    std::function<std::shared_future<std::optional<std::string>>()> checkForUpdate;
    // Where "Download update" sends the browser, and the browser.
    std::string installerLink;
    LinkOpener* links = nullptr;
};

// The root of the window: an empty page until the data is loaded, then the home screen (top bar,
// navigation and the chosen section), with full-window pages stacked over it. Follows the
// controller: every notification rebuilds the section on show and every stacked page.
class Shell : public QWidget, public Navigator {
    Q_OBJECT
public:
    // The rail shows at this width and above, its labels beside the icons from the second.
    static constexpr int kRailWidth = 900;
    static constexpr int kExtendedRailWidth = 1200;

    Shell(AppController& controller, PageFactory pages, QWidget* parent = nullptr, ShellServices services = {});
    ~Shell() override;

    void pushPage(Page* page) override;
    void closePage(Page* page) override;
    void showMessage(const QString& text) override;
    void showMessageWithAction(const QString& text, const QString& actionLabel, std::function<void()> action) override;
    l10n::Localization* localization() const override { return m_services.localization; }

    // Back or Esc: closes the page on top when it agrees. False when there is none or it refused.
    bool goBack();
    Page* topPage() const;
    int pageCount() const { return static_cast<int>(m_frames.size()); }

    void selectSection(int index);
    int currentSection() const { return m_current; }
    int sectionCount() const { return static_cast<int>(m_sections.size()); }
    QWidget* sectionPage() const { return m_sectionPage; }
    // The rail, or null below kRailWidth.
    NavigationRail* rail() const { return m_rail; }
    Drawer* drawer() const { return m_drawer; }
    QToolButton* menuButton() const;
    // The top bar's language menu button; null without a localization.
    QToolButton* languageButton() const { return m_languageButton; }
    // The top bar's "Update" button; null while no newer version is known.
    QPushButton* updateButton() const { return m_updateButton; }
    // Opens the update dialog for the newer version found (what the button does).
    void offerUpdate();
    MessageBar* messageBar() const { return m_messageBar; }

    // A new theme: the palette, the style sheet, and everything drawn with them.
    void setThemeMode(ThemeMode mode);
    void rebuild();
    // Another interface language: every screen is made again with its texts, on the same section.
    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // The update check's answer has been read (a newer version or none); the button, if any, is in
    // the top bar by now.
    void updateCheckFinished();

private:
    struct Section {
        enum class Kind { dashboard, table, reports, settings } kind;
        std::string table;
        std::string label;
        QString icon;
    };
    struct Frame {
        QWidget* frame;
        TopBar* bar;
        Page* page;
    };

    void buildHome();
    void fillHomeBarActions();
    void startUpdateCheck();
    // Makes the home screen and every stacked page anew: after a change of theme or language.
    void redrawAll();
    void buildSections();
    std::vector<Destination> destinations() const;
    void updateNavigation();
    void showSectionPage();
    void refreshBar(Frame& frame);
    void showUnreadableDocuments();
    QWidget* makeSectionPage(const Section& section);

    AppController& m_controller;
    PageFactory m_pages;
    ShellServices m_services;
    Subscription m_subscription;
    Subscription m_languageSubscription;
    QPointer<QToolButton> m_languageButton;
    QPointer<QPushButton> m_updateButton;
    bool m_updateAsked = false;
    std::optional<std::string> m_newerVersion;
    std::vector<Section> m_sections;
    int m_current = 0;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    QWidget* m_home = nullptr;
    TopBar* m_homeBar = nullptr;
    QVBoxLayout* m_notices = nullptr;
    QWidget* m_body = nullptr;
    NavigationRail* m_rail = nullptr;
    QWidget* m_divider = nullptr;
    QVBoxLayout* m_sectionHost = nullptr;
    QWidget* m_sectionPage = nullptr;
    Drawer* m_drawer;
    MessageBar* m_messageBar;
    std::vector<Frame> m_frames;
};

} // namespace tallivant::screens
