#include "screens/detail_page.h"
#include "screens/field_editors.h"
#include "screens/form_page.h"
#include "screens/settings_page.h"
#include "screens_fixture.h"

#include <QLabel>
#include <QPushButton>

namespace tallivant::test {
namespace {

// Every text the record pages show goes through the controller's translator, placeholders and the
// labels put into them included: a translator that marks what it was given shows what did not.
class TranslationTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        controller->setTranslator(Translator([](std::string_view text, const TextValues& values) {
            return "«" + fillPlaceholders(text, values) + "»";
        }));
    }
};

TEST_F(TranslationTest, FormDetailAndSettingsShowTranslatedTexts) {
    Record asha = employee("Asha");
    screens::openRecordForm(*nav, *controller, controller->newRecord("advances"));
    auto* form = nav->topAs<screens::FormPage>();
    // The whole sentence is looked up first; this translator has every text, so it is the one shown.
    EXPECT_EQ(form->title(), "«New advance»");
    form->submit();
    EXPECT_EQ(form->editor("amount")->message(), "«Required»");
    EXPECT_EQ(nav->barButton(form, "submit")->text(), "«Save»");
    nav->goBack();

    nav->pushPage(new screens::DetailPage(*nav, *controller, asha.table, asha.id));
    auto* page = nav->top();
    EXPECT_EQ(page->title(), "«Employee» · Asha");
    EXPECT_EQ(page->findChild<QPushButton*>("add-advances")->text(), "«Add «advance»»");
    EXPECT_EQ(page->findChild<QPushButton*>("action-mark-attendance")->text(), "«Mark attendance»");
    EXPECT_EQ(nav->barButton(page, "edit")->toolTip(), "«Edit»");

    screens::SettingsPage settings(*nav, *controller);
    EXPECT_EQ(settings.findChild<QPushButton*>("saveBackup")->text(), "«Save backup»");
    EXPECT_EQ(settings.findChild<QLineEdit*>("footer")->placeholderText(), "«Thank you for your business.»");
}

} // namespace
} // namespace tallivant::test
