/*
 * Runs the main window's content as a stack: an empty widget at index 0, the home screen at 1, and
 * the pushed pages above them in the order they were opened. Controller changes go through
 * rebuild(), which creates the home screen the first time the data is loaded and afterwards
 * refreshes what is open. The list of sections and m_current tie the rail, the drawer and the
 * visible section together by index. Window width decides between rail and drawer, and a change of
 * theme or language goes through redrawAll().
 */
#include "shell.h"

#include "drawer.h"
#include "icons.h"
#include "language_picker.h"
#include "message_bar.h"
#include "notice.h"
#include "record_list_page.h"
#include "reports_page.h"
#include "top_bar.h"
#include "update_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// How often the home screen looks whether the update check has finished.
constexpr std::chrono::milliseconds kUpdatePoll{250};

// Where no browser was given, "Download update" opens nothing.
class NullLinkOpener : public LinkOpener {
public:
    bool openLink(const std::string&) override { return false; }
};

// The 1-pixel line between the rail and the page.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is looked up at every paint instead of being stored, so a change of theme
        // needs no more than a repaint.
        p.fillRect(rect(), theme().colour(Role::outlineVariant));
    }
};

// The app tile (the app's icon in white on the brand colour) with the name and "by quorbel".
QWidget* appTitle(const AppController& c, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("appTitle"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* tile = new QLabel(box);
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(iconPixmap(qs(c.definition().icon), Qt::white, 20));
    // The colour is fixed in the style sheet here and the texts below are translated once, so
    // redrawAll() makes a new title instead of updating this one.
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(theme().colour(Role::brand).name()));
    row->addWidget(tile);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    // With the two fixed label heights this makes the block 12 + 20 + 16 + 12 = 60 pixels high,
    // whatever the font's own line height.
    names->setContentsMargins(0, 12, 0, 12);
    auto* name = new QLabel(qs(c.definition().name), box);
    name->setObjectName(QStringLiteral("appName"));
    name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    // An ignored width hint lets the label be narrower than its text, so a long name is cut off
    // instead of forcing the window wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    name->setFixedHeight(20);
    auto* maker = new QLabel(qs(c.translate("by quorbel")), box);
    maker->setObjectName(QStringLiteral("appMaker"));
    maker->setProperty("role", "caption");
    maker->setFixedHeight(16);
    names->addWidget(name);
    names->addWidget(maker);
    row->addLayout(names, 1);
    return box;
}

} // namespace

Shell::Shell(AppController& controller, PageFactory pages, QWidget* parent, ShellServices services)
    : QWidget(parent)
    , m_controller(controller)
    , m_pages(std::move(pages))
    , m_services(services)
    , m_stack(new QStackedWidget(this))
    , m_empty(new QWidget(this))
    , m_drawer(nullptr)
    , m_messageBar(nullptr) {
    setObjectName(QStringLiteral("shell"));
    setAutoFillBackground(true);
    // The window starts with the focus on itself rather than on its first button, so that nothing
    // looks chosen before the user chose it; Tab moves on from here.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // Takes index 0. buildHome() inserts the home screen at 1, and page frames are appended after
    // it.
    m_stack->addWidget(m_empty);
    // The drawer and the message bar are in no layout. As later children than the stack they lie
    // above it. Both must exist before rebuild() below, since updateNavigation() uses the drawer.
    m_drawer = new Drawer(this);
    connect(m_drawer, &Drawer::selected, this, &Shell::selectSection);
    m_messageBar = new MessageBar(this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // One press undoes one thing: an open drawer is closed first, and only the next press leaves
    // the page.
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_drawer->isVisible())
            m_drawer->close();
        else
            goBack();
    });
    auto* back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, this, &Shell::goBack);

    m_subscription = m_controller.addListener([this] { rebuild(); });
    if (m_services.localization)
        m_languageSubscription = m_services.localization->addListener([this] { retranslate(); });
    // The listener hears only of later changes, so the first state is shown by hand. If nothing is
    // loaded yet this shows the empty widget, and the home screen is built by a later call.
    rebuild();
}

Shell::~Shell() = default;

// A section's position here is the index used by the rail, the drawer, m_current and the
// dashboard's callback. With two tables in the navigation and some reports, the dashboard is 0,
// the tables 1 and 2, the reports 3 and the settings 4. Labels are stored untranslated;
// destinations() translates them on each call.
void Shell::buildSections() {
    m_sections.clear();
    const AppDefinition& app = m_controller.definition();
    m_sections.push_back({Section::Kind::dashboard, {}, "Dashboard", QStringLiteral("dashboard")});
    for (const TableDef& t : app.tables)
        if (t.inNavigation) m_sections.push_back({Section::Kind::table, t.key, t.pluralLabel, qs(t.icon)});
    if (!app.reports.empty())
        m_sections.push_back({Section::Kind::reports, {}, "Reports", QStringLiteral("insert_chart")});
    m_sections.push_back({Section::Kind::settings, {}, "Settings", QStringLiteral("settings")});
    // The list may have become shorter. With m_current at 4 and only four sections left, it falls
    // back to 0, which keeps the lookup in showSectionPage() within range.
    if (m_current >= static_cast<int>(m_sections.size())) m_current = 0;
}

std::vector<Destination> Shell::destinations() const {
    // Keeps the order of m_sections, so an index chosen in the rail or the drawer can go straight
    // to selectSection().
    std::vector<Destination> out;
    for (const Section& s : m_sections)
        out.push_back({s.icon, qs(m_controller.translate(s.label))});
    return out;
}

void Shell::buildHome() {
    m_home = new QWidget(m_stack);
    m_home->setObjectName(QStringLiteral("home"));
    auto* column = new QVBoxLayout(m_home);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_homeBar = new TopBar(m_home);
    m_homeBar->setObjectName(QStringLiteral("homeBar"));
    fillHomeBarActions();
    startUpdateCheck();
    column->addWidget(m_homeBar);
    m_notices = new QVBoxLayout;
    m_notices->setContentsMargins(20, 0, 20, 0);
    m_notices->setSpacing(8);
    column->addLayout(m_notices);
    m_body = new QWidget(m_home);
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_divider = new Divider(m_body);
    row->addWidget(m_divider);
    m_sectionHost = new QVBoxLayout;
    m_sectionHost->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_sectionHost, 1);
    column->addWidget(m_body, 1);
    // Index 1 places the home screen between the empty widget and any page frames, as rebuild()
    // expects.
    m_stack->insertWidget(1, m_home);
    // Needs m_home and m_notices. It runs once, with the building of the home screen, so a notice
    // the user has closed does not come back at a later rebuild().
    showUnreadableDocuments();
}

void Shell::showUnreadableDocuments() {
    for (const UnreadableDocument& doc : m_controller.unreadableDocuments()) {
        // The problem text with its values is preferred; the plain problem stands in when that
        // text is empty.
        const std::string problem =
            m_controller.translate(doc.problemText.empty() ? doc.problem : doc.problemText, doc.problemValues);
        // The order of the tests matters. An undone change is reported as such whatever else is
        // set, and a partly read file with a copy has to be tested before the two cases that look
        // at only one of those facts, as it would match both.
        std::string text;
        if (doc.undone)
            text = m_controller.translate("A change to {file} in the data folder was cut off before it was complete, "
                                          "so it was undone: the file is as it was before that change.",
                                          {{"file", doc.file}});
        else if (doc.partly && doc.keptAs)
            text =
                m_controller.translate("{file} in the data folder holds {problem}. Its records were read, and a copy "
                                       "of the whole file was kept as {kept}.",
                                       {{"file", doc.file}, {"problem", problem}, {"kept", *doc.keptAs}});
        else if (doc.partly)
            text = m_controller.translate("{file} in the data folder holds {problem}. Its records were read; the file "
                                          "could not be copied, so it will not be overwritten.",
                                          {{"file", doc.file}, {"problem", problem}});
        else if (doc.keptAs)
            text = m_controller.translate(
                "{file} in the data folder cannot be read ({problem}). Its contents were kept as {kept}, and an "
                "empty file was started in its place.",
                {{"file", doc.file}, {"problem", problem}, {"kept", *doc.keptAs}});
        else
            text = m_controller.translate("{file} in the data folder cannot be read ({problem}). It could not be "
                                          "moved aside, so it will not be overwritten.",
                                          {{"file", doc.file}, {"problem", problem}});
        auto* holder = new QWidget(m_home);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        auto* notice = new Notice(Notice::Kind::warning, qs(text), holder);
        notice->setObjectName(QStringLiteral("unreadableNotice"));
        line->addWidget(notice, 1);
        QToolButton* close = iconButton(QStringLiteral("close"), qs(m_controller.translate("Close")), holder);
        // Closing removes the holder, and with it the notice and this button. The deletion is put
        // off because the button's own click is still being handled.
        connect(close, &QToolButton::clicked, holder, &QWidget::deleteLater);
        line->addWidget(close);
        m_notices->addWidget(holder);
    }
}

void Shell::fillHomeBarActions() {
    // This runs again when a newer version is found and at each redraw, so it starts from an empty
    // bar; otherwise the buttons would pile up.
    m_homeBar->clearActions();
    // Takes no room at all while no newer version is known.
    if (m_newerVersion) {
        m_updateButton = screens::updateButton(m_controller, m_homeBar);
        connect(m_updateButton, &QPushButton::clicked, this, &Shell::offerUpdate);
        m_homeBar->addAction(m_updateButton);
    }
    if (m_services.localization) {
        m_languageButton = screens::languageButton(*m_services.localization, m_controller, m_homeBar);
        m_homeBar->addAction(m_languageButton);
    }
}

void Shell::startUpdateCheck() {
    // The check is asked for at most once per shell. Where no check function was given, the flag
    // stays unset.
    if (m_updateAsked || !m_services.checkForUpdate) return;
    m_updateAsked = true;
    // A shared future can be copied into the timer's handler, which an ordinary future cannot.
    std::shared_future<std::optional<std::string>> check = m_services.checkForUpdate();
    // The check waits on the network on a worker of its own; this thread looks in now and then
    // rather than block a thread of its own on it, so that closing the window never waits for it.
    auto* poll = new QTimer(this);
    auto look = [this, poll, check] {
        // Waiting for zero seconds only asks for the state. The check has to be running by itself:
        // a deferred task would never report ready here, and the timer would go on polling.
        if (check.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        // Stopped at once, since deleteLater() takes effect only when control is back in the event
        // loop.
        poll->stop();
        poll->deleteLater();
        try {
            // get() also rethrows whatever the check threw, which is how a failed check reaches
            // the handler below.
            m_newerVersion = check.get();
        } catch (...) {
            m_newerVersion.reset(); // a check that broke off offers nothing
        }
        if (m_newerVersion && m_home) fillHomeBarActions();
        // Sent once the check has ended, whether it found a newer version, found none or failed.
        emit updateCheckFinished();
    };
    connect(poll, &QTimer::timeout, this, look);
    poll->start(kUpdatePoll);
}

void Shell::offerUpdate() {
    if (!m_newerVersion) return;
    // Static, so that a reference to it stays valid even if it is used after this function has
    // returned.
    static NullLinkOpener none;
    screens::offerUpdate(this, m_controller, *m_newerVersion, m_services.installerLink,
                         m_services.links ? *m_services.links : none);
}

QToolButton* Shell::menuButton() const {
    // Null before the home screen exists and also while the window is wide. updateNavigation()
    // reads the second case as its record of the current state.
    return m_homeBar ? m_homeBar->leadingButton() : nullptr;
}

// The dashboard and the settings come from the factory, whose functions may be unset or may return
// null; a placeholder stands in for either. A new kind of section needs a case here, because
// showSectionPage() uses the result without testing it.
QWidget* Shell::makeSectionPage(const Section& s) {
    switch (s.kind) {
    case Section::Kind::dashboard:
        if (m_pages.dashboard)
            if (QWidget* w = m_pages.dashboard(*this, m_controller, [this](int index) { selectSection(index); }))
                return w;
        return new PlaceholderPage(*this, qs(m_controller.translate("Dashboard")), s.icon,
                                   qs(m_controller.translate("Your business at a glance will show here.")));
    case Section::Kind::table:
        return new RecordListPage(*this, m_controller, tableByKey(m_controller.definition(), s.table), m_pages);
    case Section::Kind::reports:
        return new ReportsPage(*this, m_controller, m_pages);
    case Section::Kind::settings:
        if (m_pages.settings)
            if (QWidget* w = m_pages.settings(*this, m_controller)) return w;
        return new PlaceholderPage(*this, qs(m_controller.translate("Settings")), s.icon, {});
    }
    return nullptr;
}

void Shell::showSectionPage() {
    if (m_sectionPage) {
        m_sectionHost->removeWidget(m_sectionPage);
        m_sectionPage->hide();
        // The call may come from inside the old page, as when the dashboard picks another section,
        // so the page is deleted later. It is taken out and hidden now so that it does not show
        // beside the new one.
        m_sectionPage->deleteLater();
    }
    m_sectionPage = makeSectionPage(m_sections[static_cast<std::size_t>(m_current)]);
    m_sectionPage->setParent(m_body);
    m_sectionHost->addWidget(m_sectionPage);
    // Setting a new parent hides a widget, so it has to be shown explicitly.
    m_sectionPage->show();
}

void Shell::selectSection(int index) {
    if (index < 0 || index >= sectionCount()) return;
    // A section with unsaved edits (Settings) may ask first; kept, the rail stays where it was.
    if (auto* page = qobject_cast<Page*>(m_sectionPage); page && !page->canClose()) {
        updateNavigation();
        return;
    }
    // Set before showSectionPage(), which reads it to choose the page to make.
    m_current = index;
    // A section opens fresh: an empty search and no filter.
    showSectionPage();
    updateNavigation();
}

void Shell::updateNavigation() {
    // A resize can arrive before the home screen is built.
    if (!m_home) return;
    const int w = width();
    // There are three ranges of width: below kRailWidth no rail but a menu button, from there a
    // compact rail, and from kExtendedRailWidth the extended one.
    const bool wide = w >= kRailWidth;
    const auto mode = w >= kExtendedRailWidth ? NavigationRail::Mode::extended : NavigationRail::Mode::compact;
    if (!wide) {
        delete m_rail;
        m_rail = nullptr;
    } else {
        // The rail is made again only when its mode changes. Other calls, such as those during a
        // resize within one range, only refresh its entries and the selected one.
        if (!m_rail || m_rail->mode() != mode) {
            delete m_rail;
            m_rail = new NavigationRail(mode, m_body);
            connect(m_rail, &NavigationRail::selected, this, &Shell::selectSection);
            static_cast<QHBoxLayout*>(m_body->layout())->insertWidget(0, m_rail);
        }
        m_rail->setDestinations(destinations(), m_current);
        m_drawer->close();
    }
    m_divider->setVisible(wide);
    // True only when the button does not match the width. Wide with a button gives true != false,
    // so it is taken away; narrow without one gives false != true, so it is added. In the other
    // two cases nothing is done, which avoids connecting a button twice.
    if (wide != (menuButton() == nullptr)) {
        // The menu button opens the drawer in a narrow window only.
        if (QToolButton* menu = m_homeBar->setLeadingIcon(wide ? QString() : QStringLiteral("menu"),
                                                          qs(m_controller.translate("Menu")))) {
            menu->setObjectName(QStringLiteral("menuButton"));
            // The entries are collected when the drawer opens, so they follow the sections and the
            // language of that moment.
            connect(menu, &QToolButton::clicked, this, [this] { m_drawer->open(destinations(), m_current); });
        }
    }
}

void Shell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateNavigation();
}

void Shell::rebuild() {
    if (!m_controller.loaded()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Comes first, because both the section page and the rail are chosen from this list.
    buildSections();
    if (!m_home) {
        buildHome();
        m_homeBar->setTitleWidget(appTitle(m_controller, m_homeBar));
        showSectionPage();
        // The topmost page is the last in the stack: with two frames open the stack holds four
        // widgets, and index 3 is shown.
        m_stack->setCurrentIndex(m_frames.empty() ? 1 : m_stack->count() - 1);
    } else if (auto* page = qobject_cast<Page*>(m_sectionPage)) {
        // The section page is kept and told to refresh, so it can hold on to what the user is
        // doing there. A section widget that is not a Page is not told.
        page->rebuild();
    }
    updateNavigation();
    for (Frame& f : m_frames) {
        f.page->rebuild();
        refreshBar(f);
    }
}

void Shell::setThemeMode(ThemeMode mode) {
    // The theme has to change first, since the widgets remade by redrawAll() read their colours
    // while they are built.
    applyTheme(mode);
    redrawAll();
}

void Shell::retranslate() {
    redrawAll();
}

void Shell::redrawAll() {
    if (!m_home) return;
    buildSections();
    m_homeBar->setTitleWidget(appTitle(m_controller, m_homeBar));
    fillHomeBarActions();
    // With the mode unchanged, updateNavigation() would keep the old rail. Deleting it forces a
    // new one, built with the current theme.
    delete m_rail;
    m_rail = nullptr;
    if (QToolButton* menu = menuButton()) {
        menu->setIcon(icon(QStringLiteral("menu"), Role::onSurfaceVariant));
        menu->setToolTip(qs(m_controller.translate("Menu")));
        menu->setAccessibleName(menu->toolTip());
    }
    showSectionPage();
    updateNavigation();
    // Pushed pages are kept and only rebuilt, so the user stays where they were. Each bar was
    // given its back button in pushPage(), which is why it is used here without a test.
    for (Frame& f : m_frames) {
        QToolButton* back = f.bar->leadingButton();
        back->setIcon(icon(QStringLiteral("arrow_back"), Role::onSurfaceVariant));
        back->setToolTip(qs(m_controller.translate("Back")));
        back->setAccessibleName(back->toolTip());
        f.page->rebuild();
        refreshBar(f);
    }
    update();
}

void Shell::refreshBar(Frame& f) {
    f.bar->setTitle(f.page->title());
    // The bar is emptied before the page is asked for its actions, so repeated refreshes do not
    // add the same buttons twice.
    f.bar->clearActions();
    for (QWidget* action : f.page->barActions())
        f.bar->addAction(action);
}

void Shell::pushPage(Page* page) {
    auto* frame = new QWidget(m_stack);
    frame->setObjectName(QStringLiteral("pageFrame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TopBar(frame);
    bar->setObjectName(QStringLiteral("pageBar"));
    QToolButton* back = bar->setLeadingIcon(QStringLiteral("arrow_back"), qs(m_controller.translate("Back")));
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, &Shell::goBack);
    column->addWidget(bar);
    // The frame becomes the page's parent and owner, so closePage() has only the frame to delete.
    page->setParent(frame);
    column->addWidget(page, 1);
    m_frames.push_back({frame, bar, page});
    refreshBar(m_frames.back());
    // The frame is searched for by its page at each signal, because a reference to it might not
    // survive changes to m_frames. A page that has already been closed matches nothing.
    connect(page, &Page::titleChanged, this, [this, page] {
        for (Frame& f : m_frames)
            if (f.page == page) refreshBar(f);
    });
    m_stack->addWidget(frame);
    m_stack->setCurrentWidget(frame);
    // Done once the frame is the visible one, so that keys go to the new page and not to the
    // screen it covers.
    page->setFocus();
}

void Shell::closePage(Page* page) {
    auto it = std::find_if(m_frames.begin(), m_frames.end(), [page](const Frame& f) { return f.page == page; });
    if (it == m_frames.end()) return;
    // Pages opened on top of this one close with it: with A, B and C open, closing B removes B and
    // C and shows A. A page that is not in the list is ignored above. Nobody is asked about
    // unsaved edits here; goBack() does that first, and only for the top page.
    for (auto gone = it; gone != m_frames.end(); ++gone) {
        m_stack->removeWidget(gone->frame);
        gone->frame->hide();
        // Put off because the call may come from a button or signal of the page being closed.
        gone->frame->deleteLater();
    }
    m_frames.erase(it, m_frames.end());
    if (m_frames.empty())
        m_stack->setCurrentWidget(m_home ? m_home : m_empty);
    else
        m_stack->setCurrentWidget(m_frames.back().frame);
}

bool Shell::goBack() {
    Page* page = topPage();
    // False means either that no page is open or that the page refused to close, so the result
    // alone does not tell a caller which.
    if (!page || !page->canClose()) return false;
    closePage(page);
    return true;
}

Page* Shell::topPage() const {
    return m_frames.empty() ? nullptr : m_frames.back().page;
}

void Shell::showMessage(const QString& text) {
    m_messageBar->showMessage(text);
}

void Shell::showMessageWithAction(const QString& text, const QString& actionLabel, std::function<void()> action) {
    m_messageBar->showMessage(text, actionLabel, std::move(action));
}

} // namespace tallivant::screens
