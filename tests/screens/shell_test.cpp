/*
 * Tests the main window as a user meets it: resizing it, clicking the rail, the drawer and the
 * back button, pressing Esc and typing into fields. The navigation tests use an empty page factory
 * and, where pages must stack, a small probe page, while the tests about unsaved edits need the
 * standard pages. Questions are answered by a handler set before the action that triggers them,
 * and a counter shows whether one was asked at all.
 */
#include "screens/dialogs.h"
#include "screens/drawer.h"
#include "screens/form_page.h"
#include "screens/rail.h"
#include "screens/settings_page.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "screens/top_bar.h"
#include "window_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tallivant::screens::test {
namespace {

QStringList labels(const NavigationRail* rail) {
    QStringList out;
    for (int i = 0; i < rail->count(); ++i)
        out << rail->button(i)->text();
    return out;
}

// The order matters as well as the names: tests use positions in this list as section and button
// indexes, such as 2 for Attendance and 4 for Advances.
const QStringList kSections = {"Dashboard", "Employees", "Attendance", "Leave requests",
                               "Advances",  "Reports",   "Settings"};

TEST(ShellTest, RailAndDrawerFollowTheWindowWidth) {
    Company company;
    Shell shell(*company.controller, PageFactory{});
    shell.show();

    struct Case {
        int width;
        bool rail;
        NavigationRail::Mode mode;
    };
    // Each limit is tried on both sides: 1200 is still extended and 1199 compact, 900 still has a
    // rail and 899 has none. The last row widens the same window again, so the rail must come back
    // after having been removed. Rows without a rail leave the mode unread.
    const Case cases[] = {
        {1300, true, NavigationRail::Mode::extended},
        {1200, true, NavigationRail::Mode::extended},
        {1199, true, NavigationRail::Mode::compact},
        {1000, true, NavigationRail::Mode::compact},
        {900, true, NavigationRail::Mode::compact},
        {899, false, {}},
        {600, false, {}},
        {1300, true, NavigationRail::Mode::extended},
    };
    for (const Case& c : cases) {
        shell.resize(c.width, 720);
        settle();
        // Stops the test on a mismatch, because the rail is dereferenced below. Together with the
        // next check it demands exactly one of rail and menu button at every width.
        ASSERT_EQ(shell.rail() != nullptr, c.rail) << c.width;
        EXPECT_EQ(shell.menuButton() == nullptr, c.rail) << c.width;
        if (c.rail) {
            EXPECT_EQ(shell.rail()->mode(), c.mode) << c.width;
            EXPECT_EQ(labels(shell.rail()), kSections);
        }
    }
}

TEST(ShellTest, TheDrawerListsEverySectionAndClosesOnChoice) {
    Company company;
    Shell shell(*company.controller, PageFactory{});
    // Under 900 there is no rail, so the menu button is the way to the sections.
    shell.resize(800, 720);
    shell.show();
    settle();
    ASSERT_NE(shell.menuButton(), nullptr);
    QTest::mouseClick(shell.menuButton(), Qt::LeftButton);
    ASSERT_TRUE(shell.drawer()->isVisible());
    EXPECT_EQ(labels(shell.drawer()->list()), kSections);
    EXPECT_TRUE(shell.drawer()->list()->button(0)->isChecked());

    QTest::mouseClick(shell.drawer()->list()->button(2), Qt::LeftButton);
    EXPECT_FALSE(shell.drawer()->isVisible());
    EXPECT_EQ(shell.currentSection(), 2);

    // Esc closes an open drawer without choosing.
    QTest::mouseClick(shell.menuButton(), Qt::LeftButton);
    // Section 2 was chosen above, so an Esc that also reset or changed the choice would show in
    // the next checks.
    QTest::keyClick(&shell, Qt::Key_Escape);
    EXPECT_FALSE(shell.drawer()->isVisible());
    EXPECT_EQ(shell.currentSection(), 2);
}

TEST(ShellTest, ChoosingADestinationSelectsItsSectionAndTheSelectionSurvivesRebuilds) {
    Company company;
    Shell shell(*company.controller, PageFactory{});
    shell.resize(1280, 720);
    shell.show();
    settle();
    EXPECT_EQ(shell.currentSection(), 0);
    QTest::mouseClick(shell.rail()->button(4), Qt::LeftButton);
    EXPECT_EQ(shell.currentSection(), 4);
    EXPECT_TRUE(shell.rail()->button(4)->isChecked());
    // Announces a change without changing any data, which makes the shell rebuild. The section and
    // the checked button are tested separately, since a rebuilt rail could lose its mark while the
    // section stays.
    company.controller->notify();
    EXPECT_EQ(shell.currentSection(), 4);
    EXPECT_TRUE(shell.rail()->button(4)->isChecked());
}

// A stacked page that counts its rebuilds and may refuse to close.
class ProbePage : public Page {
public:
    ProbePage(Navigator& navigator, QString title)
        : Page(navigator)
        , m_title(std::move(title)) {}
    QString title() const override { return m_title; }
    void rebuild() override { ++rebuilds; }
    bool canClose() override { return closable; }
    int rebuilds = 0;
    bool closable = true;

private:
    QString m_title;
};

TEST(ShellTest, PagesStackAndBackOrEscCloseTheTopOne) {
    Company company;
    Shell shell(*company.controller, PageFactory{});
    shell.resize(1280, 720);
    shell.show();
    settle();
    // QPointer turns null when its page is destroyed, which lets the end of the test see that
    // closed pages are really deleted.
    QPointer<ProbePage> first = new ProbePage(shell, "Employee · Tahir Bashir");
    QPointer<ProbePage> second = new ProbePage(shell, "Edit employee");
    shell.pushPage(first);
    shell.pushPage(second);
    ASSERT_EQ(shell.topPage(), second.data());
    // The title bar and the back button belong to the frame the shell puts around a page, so they
    // are looked up from the page's parent.
    auto* bar = second->parentWidget()->findChild<TopBar*>("pageBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), "Edit employee");

    // Every change of the data rebuilds the stacked pages.
    company.controller->notify();
    // Exactly 1 also means that pushing a page does not rebuild it, and that the covered page is
    // rebuilt along with the visible one.
    EXPECT_EQ(first->rebuilds, 1);
    EXPECT_EQ(second->rebuilds, 1);

    // A page busy saving stays.
    second->closable = false;
    QTest::keyClick(&shell, Qt::Key_Escape);
    EXPECT_EQ(shell.topPage(), second.data());
    second->closable = true;
    QTest::keyClick(&shell, Qt::Key_Escape);
    EXPECT_EQ(shell.topPage(), first.data());

    QTest::mouseClick(first->parentWidget()->findChild<QToolButton*>("back"), Qt::LeftButton);
    EXPECT_EQ(shell.topPage(), nullptr);
    EXPECT_EQ(shell.pageCount(), 0);
    // Closed pages may be deleted later from the event loop, so this keeps processing events until
    // both are gone or the wait times out.
    QTRY_VERIFY(first.isNull() && second.isNull());
    // Esc with no page open does nothing.
    EXPECT_FALSE(shell.goBack());
}

TEST(ShellTest, ClosingAPageClosesThoseAboveIt) {
    Company company;
    Shell shell(*company.controller, PageFactory{});
    // Plain pointers are enough here: after closePage the pages may be gone, and the test no
    // longer touches them.
    auto* first = new ProbePage(shell, "one");
    auto* second = new ProbePage(shell, "two");
    shell.pushPage(first);
    shell.pushPage(second);
    shell.closePage(first);
    EXPECT_EQ(shell.pageCount(), 0);
    EXPECT_EQ(shell.topPage(), nullptr);
}

TEST(ShellTest, UnreadableDocumentsAreAnnounced) {
    tallivant::test::TempDir folder;
    // The broken document must be in the folder before start, which is when the controller reads
    // it.
    tallivant::test::TempDir::write(folder.file("employees.json.json"), "{not json");
    AppController controller(staff::app(), DocumentFolder(staff::app().id, folder.path()));
    controller.start();
    Shell shell(controller, PageFactory{});
    const auto notices = shell.findChildren<QWidget*>("unreadableNotice");
    ASSERT_EQ(notices.size(), 1);
    const QString text = notices.first()->findChild<QLabel*>("noticeText")->text();
    EXPECT_TRUE(text.startsWith("employees.json.json in the data folder cannot be read")) << text.toStdString();
    // Only the fixed part of the new name is compared; what follows the dash is left open.
    EXPECT_TRUE(text.contains("employees.json.json.unreadable-")) << text.toStdString();
}

TEST(ShellTest, LeavingSettingsWithUnsavedEditsAsksFirst) {
    Company company;
    Shell shell(*company.controller, standardPages());
    shell.resize(1280, 720);
    shell.show();
    const int settings = static_cast<int>(kSections.indexOf("Settings"));
    shell.selectSection(settings);
    auto* page = qobject_cast<SettingsPage*>(shell.sectionPage());
    ASSERT_NE(page, nullptr);
    auto* business = page->findChild<QLineEdit*>("business");
    ASSERT_NE(business, nullptr);
    // Real key events make the field emit textEdited, as typing does, so the page counts as having
    // unsaved edits.
    QTest::keyClicks(business, "Qazi Traders");

    int asked = 0;
    auto answer = [&](int result) {
        // The handler runs after this lambda has returned, so it copies result, a parameter that
        // is gone by then, and takes a reference only to asked, which lives as long as the test.
        testing::setNextDialogAnswer([&asked, result](QDialog& d) {
            ++asked;
            EXPECT_EQ(d.findChild<QLabel*>("question")->text(), "Discard your changes?");
            return result;
        });
    };
    // Keep editing: the page, the text and the rail's choice stay.
    answer(QDialog::Rejected);
    shell.selectSection(1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shell.currentSection(), settings);
    // The same page object has to be there still; a new one in its place would have lost the typed
    // text.
    EXPECT_EQ(shell.sectionPage(), page);
    EXPECT_EQ(business->text(), "Qazi Traders");
    EXPECT_TRUE(shell.rail()->button(settings)->isChecked());
    // Discard: the other section opens and nothing was saved.
    answer(QDialog::Accepted);
    shell.selectSection(1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shell.currentSection(), 1);
    // Either no settings exist at all or the business name in them is empty; both mean the typed
    // text was not stored.
    EXPECT_TRUE(company.controller->store().settings().empty() ||
                entryText(company.controller->store().settings(), "business").empty());
    // Without edits nothing is asked.
    shell.selectSection(settings);
    shell.selectSection(2);
    // The count stays at 2 over two more switches, one into the settings and one out of them.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shell.currentSection(), 2);
}

TEST(ShellTest, EscOnAnEditedFormAsksBeforeLeaving) {
    Company company;
    Shell shell(*company.controller, standardPages());
    shell.resize(1280, 720);
    shell.show();
    FormPage* form = openRecordForm(shell, *company.controller, company.controller->newRecord("employees"));
    settle();
    auto* name = form->findChild<QLineEdit*>("name");
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "Asha");

    int asked = 0;
    // Rejected has to come first: it keeps the form open for the second Esc. Accepting closes the
    // form, after which neither it nor the name field may be used.
    for (int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        testing::setNextDialogAnswer([&asked, answer](QDialog&) {
            ++asked;
            return answer;
        });
        // Esc pressed while the typing is still in the box.
        QTest::keyClick(name, Qt::Key_Escape);
        // Holds both ways: the form is still on top after a rejection and no longer on top after
        // acceptance. Only the pointer is compared, so a closed form is not touched.
        EXPECT_EQ(shell.topPage() == form, answer == QDialog::Rejected);
    }
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace tallivant::screens::test
