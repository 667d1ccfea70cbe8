/*
 * Runs the window's update check against a promise that the test fulfils itself, so no network is
 * involved. The shell() helper passes the Shell a check that returns the shared future, and a link
 * opener that only records. Setting the promise to nullopt or to a version decides whether the
 * button appears; clicks on it are then answered through setNextDialogAnswer.
 */
#include "screens/dialogs.h"
#include "screens/shell.h"
#include "screens/update_notice.h"
#include "window_fixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tallivant::screens::test {
namespace {

class RecordingLinkOpener : public LinkOpener {
public:
    std::vector<std::string> opened;
    bool openLink(const std::string& url) override {
        opened.push_back(url);
        return false; // as a desktop without a browser: nothing further happens
    }
};

class UpdateNoticeTest : public ::testing::Test {
protected:
    Company company{false};
    RecordingLinkOpener links;
    std::promise<std::optional<std::string>> site;
    // Shared because the check returns a copy on each call; a plain future could be handed out
    // only once, and a repeated call would break before the count in asked could show it.
    std::shared_future<std::optional<std::string>> check = site.get_future().share();
    int asked = 0;

    std::unique_ptr<Shell> shell() {
        ShellServices services;
        services.checkForUpdate = [this] {
            ++asked;
            return check;
        };
        services.installerLink = "https://downloads.example/downloads/tallivant-setup.exe";
        // A plain pointer: links is a fixture member and so outlives the window, which is local to
        // each test.
        services.links = &links;
        auto s = std::make_unique<Shell>(*company.controller, PageFactory{}, nullptr, services);
        s->resize(1280, 720);
        s->show();
        settle();
        return s;
    }
};

TEST_F(UpdateNoticeTest, OnlyANewerVersionShowsTheButton) {
    auto window = shell();
    EXPECT_EQ(window->updateButton(), nullptr); // while the check runs
    // Created before the promise is set, so the signal cannot be emitted before the spy is
    // listening.
    QSignalSpy finished(window.get(), &Shell::updateCheckFinished);
    site.set_value(std::nullopt);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(window->updateButton(), nullptr);
    EXPECT_EQ(asked, 1);
}

TEST_F(UpdateNoticeTest, NewerVersionOffersTheInstallerOnce) {
    auto window = shell();
    site.set_value("1.0.4");
    // A button put into a shown bar is shown by a queued call, so wait for that as well.
    QTRY_VERIFY(window->updateButton() != nullptr && window->updateButton()->isVisible());
    EXPECT_EQ(window->updateButton()->text(), "Update");

    // Rebuilds reuse the same check.
    company.controller->notify();
    window->retranslate();
    settle();
    EXPECT_EQ(asked, 1);
    ASSERT_NE(window->updateButton(), nullptr);

    QString shownText;
    // The answer has to be in place before the click, because the dialog is opened and answered
    // while the click is handled.
    testing::setNextDialogAnswer([&](QDialog& dialog) {
        auto& update = static_cast<UpdateDialog&>(dialog);
        shownText = update.text();
        EXPECT_EQ(dialog.windowTitle(), "Update available");
        return int(QDialog::Rejected); // "Later"
    });
    QTest::mouseClick(window->updateButton(), Qt::LeftButton);
    EXPECT_EQ(shownText.toStdString(), "Version 1.0.4 is ready (you have 1.0.3). Download the new version and install "
                                       "it over the one you have now. Your records stay as they are.");
    EXPECT_TRUE(links.opened.empty());

    testing::setNextDialogAnswer([](QDialog& dialog) {
        // Presses the dialog's real button, so its own handler opens the link, and then passes on
        // whatever result that left.
        dialog.findChild<QPushButton*>("download")->click();
        return dialog.result();
    });
    QTest::mouseClick(window->updateButton(), Qt::LeftButton);
    EXPECT_EQ(links.opened, std::vector<std::string>{"https://downloads.example/downloads/tallivant-setup.exe"});
    // The button stays for the rest of the run, whatever the answer.
    EXPECT_NE(window->updateButton(), nullptr);
}

} // namespace
} // namespace tallivant::screens::test
