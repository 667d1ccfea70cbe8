/*
 * Tests the form that creates and edits records: what its editors show at first, how typed text
 * becomes stored values, and what happens when a value is refused. A test opens a form through the
 * navigator, fills the editors by key, picker or paste, submits, and compares the store with what
 * was typed. A refused save must leave the page on top with its text intact, while a successful
 * one closes it. settle() runs the work that submitting and closing leave for the event loop.
 * Later tests cover focus, keyboard saving, layout widths and the question asked before changes
 * are dropped.
 */
#include "core/errors.h"
#include "core/json.h"
#include "screens/dialogs.h"
#include "screens/field_editors.h"
#include "screens/form_page.h"
#include "screens/switch_button.h"
#include "screens_fixture.h"
#include "support/ledger_app.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace tallivant::test {
namespace {

using screens::FieldEditor;
using screens::FormPage;

// Widget lookups go by the field's key, which is also the object name of its input. The page
// pointers belong to the navigator, so after a successful save a test has to fetch the next page
// anew.
class FormTest : public ScreensTest {
protected:
    // newRecord() supplies the defaults before the form opens, such as today's date for "joined".
    // The values in initial go to that same call.
    FormPage* openNew(const std::string& table, RecordMap initial = {}) {
        screens::openRecordForm(*nav, *controller, controller->newRecord(table, initial));
        return nav->topAs<FormPage>();
    }
    // Sends real key presses after emptying the box, so the editor sees typing. setText() would
    // not emit textEdited, the signal Qt keeps for changes made by the user.
    void type(FormPage* page, const char* key, const QString& text) {
        auto* edit = child<QLineEdit>(page, key);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QString messageOf(FormPage* page, const std::string& key) { return page->editor(key)->message(); }
    // settle() is part of saving here, so checks that follow see the page after its delayed work.
    // When the save succeeds, page must not be used afterwards.
    void save(FormPage* page) {
        press(page, "submit");
        settle();
    }
};

TEST_F(FormTest, AddsAnEmployeeOnceEveryFieldReads) {
    FormPage* page = openNew("employees");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "New employee");
    // The name is left empty as well, so this one save has two faults of different kinds: a
    // missing value and a text that is no number.
    type(page, "salary", "sixty");
    save(page);

    // Nothing is saved while a field is refused; each refusal sits under its own editor.
    EXPECT_EQ(nav->top(), page);
    EXPECT_EQ(messageOf(page, "name"), "Required");
    EXPECT_EQ(messageOf(page, "salary"), "Enter a number");
    EXPECT_EQ(messageOf(page, "designation"), "");
    // The notice at the top names the first of them.
    EXPECT_EQ(page->errorMessage(), "Name is required.");
    EXPECT_EQ(store().table("employees").size(), 0u);
    // A message under one editor does not shift the others of its row.
    settle();
    // "dept" and "name" share a row. The message under "name" makes that editor taller, and equal
    // tops show that the row is not centred around it.
    EXPECT_EQ(page->editor("dept")->y(), page->editor("name")->y());

    type(page, "name", "  Asha Khan ");
    // The point groups thousands and the comma after it is the decimal mark, so the text is stored
    // as 1234.5. The blanks around the name above are dropped.
    type(page, "salary", "1.234,50");
    type(page, "grace", "12abc");
    save(page);
    // Letters inside a number are no number: "12abc" is not read as 12.
    EXPECT_EQ(messageOf(page, "grace"), "Enter a number");
    EXPECT_EQ(store().table("employees").size(), 0u);
    type(page, "grace", "12");
    auto* dept = child<QComboBox>(page, "dept");
    // Looks the entry up by the value it stores, so the test does not depend on the order of the
    // options.
    dept->setCurrentIndex(dept->findData("Sales"));
    save(page);

    EXPECT_EQ(nav->depth(), 0u);
    ASSERT_EQ(store().table("employees").size(), 1u);
    const Record& asha = *store().table("employees").begin();
    EXPECT_EQ(asha.get("name"), text("Asha Khan"));
    EXPECT_EQ(asha.get("salary"), Value(1234.5));
    EXPECT_EQ(asha.get("grace"), Value(12.0));
    EXPECT_EQ(asha.get("otrate"), Value(0.0)); // an empty money field is 0
    EXPECT_EQ(asha.get("dept"), text("Sales"));
    EXPECT_EQ(asha.get("joined"), text("2025-03-12")); // the default, untouched
    EXPECT_EQ(asha.get("number"), text("EMP-0001"));
    // And it is on disk.
    EXPECT_NE(reopened()->store().find("employees", asha.id), nullptr);
}

TEST_F(FormTest, EditorsStartFromTheStoredValues) {
    // "Nowhere" is none of the options: an import keeps such a value.
    Record e =
        employee("Bilal", values({{"otrate", 150.0}, {"grace", std::int64_t{5}}, {"joined", text("2024-01-31")}}));
    e.values.set("dept", std::string("Nowhere"));
    // Puts the record into the store by its "table/id" path without going through the form, as a
    // value from elsewhere would arrive. The form then opens from e, which holds the same values.
    controller->syncStore().applyRemote("employees/" + e.id, encodeObject(e.values));
    controller->persist();
    screens::openRecordForm(*nav, *controller, e);
    auto* page = nav->topAs<FormPage>();
    EXPECT_EQ(page->title(), "Edit employee");
    // 150.0 is shown without decimals and the date in its display form, although the store holds a
    // number and a year-month-day text.
    EXPECT_EQ(child<QLineEdit>(page, "otrate")->text(), "150");
    EXPECT_EQ(child<QLineEdit>(page, "grace")->text(), "5");
    EXPECT_EQ(child<QLineEdit>(page, "joined")->text(), "31 Jan 2024");
    EXPECT_EQ(child<QComboBox>(page, "dept")->currentIndex(), -1); // not one of the options
    EXPECT_EQ(child<QLabel>(page->editor("otrate"), "prefix")->text(), "Rs");

    // Saving another change keeps the value that no entry shows (import stores such values).
    type(page, "phone", "0300 1234567");
    save(page);
    EXPECT_EQ(nav->depth(), 0u);
    // The box had no entry selected, which must be read as "not changed" and not as "empty".
    // Otherwise editing the phone would wipe the department.
    EXPECT_EQ(store().find("employees", e.id)->get("dept"), text("Nowhere"));
    EXPECT_EQ(store().find("employees", e.id)->get("phone"), text("0300 1234567"));
}

TEST_F(FormTest, AReferenceToAMissingRecordIsKeptUntilAnotherIsChosen) {
    Record bano = employee("Bano");
    Record advance = saved("advances", values({{"employee", text("gone-elsewhere")}, {"amount", 500.0}}));
    screens::openRecordForm(*nav, *controller, advance);
    auto* page = nav->topAs<FormPage>();
    auto* combo = child<QComboBox>(page, "employee");
    // No employee has the stored id, so no entry can be selected. The field is required, yet the
    // save below succeeds, because the stored id still counts as a value.
    EXPECT_EQ(combo->currentIndex(), -1);
    type(page, "amount", "700");
    save(page);
    EXPECT_EQ(store().find("advances", advance.id)->get("employee"), text("gone-elsewhere"));
    EXPECT_EQ(store().find("advances", advance.id)->get("amount"), Value(700.0));

    // Opened from the store again, since the local copy still has the old amount of 500 and the
    // first form is gone together with its combo box.
    screens::openRecordForm(*nav, *controller, *store().find("advances", advance.id));
    page = nav->topAs<FormPage>();
    combo = child<QComboBox>(page, "employee");
    combo->setCurrentIndex(combo->findData(QString::fromStdString(bano.id)));
    save(page);
    EXPECT_EQ(store().find("advances", advance.id)->get("employee"), Value(bano.id));
}

TEST_F(FormTest, ReferenceDropDownIsSortedAndTellsNamesakesApart) {
    // The two names differ just in their capital letter and are created with another between them.
    // Sorting in lower case puts "bano" first and makes the other two equal, so EMP-0001 stays
    // ahead of EMP-0003.
    employee("muhammad Ali");
    employee("Bano");
    employee("Muhammad Ali");
    FormPage* page = openNew("advances");
    auto* combo = child<QComboBox>(page, "employee");
    // Required: no "None" entry and nothing chosen; sorted by title in lower case, ties in store order.
    EXPECT_EQ(items(combo), QStringList({"Bano · EMP-0002", "muhammad Ali · EMP-0001", "Muhammad Ali · EMP-0003"}));
    EXPECT_EQ(combo->currentIndex(), -1);
    save(page);
    EXPECT_EQ(messageOf(page, "employee"), "Required");

    // Index 2 is the last entry, EMP-0003, which is also the third employee in the store. Either
    // namesake could have been picked, so comparing ids shows that the right one was saved.
    combo->setCurrentIndex(2);
    type(page, "amount", "500");
    save(page);
    ASSERT_EQ(store().table("advances").size(), 1u);
    EXPECT_EQ(store().table("advances").begin()->get("employee"),
              Value(ids(store().table("employees"))[2])); // the id, not the title
}

TEST_F(FormTest, ALongReferenceMenuStaysWithin420Pixels) {
    // Sixty entries are far more than fit into 420 pixels, so the limit is really put to use.
    for (int i = 0; i < 60; ++i)
        employee("Employee " + std::to_string(i));
    FormPage* page = openNew("advances");
    auto* combo = child<QComboBox>(page, "employee");
    combo->showPopup();
    settle();
    // The view sits inside a popup window of its own. Measuring that window includes its frame,
    // which the list alone would leave out.
    const QWidget* menu = combo->view()->window();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_LE(menu->height(), 420);
    EXPECT_GT(menu->height(), 200); // still a usable list
    combo->hidePopup();
}

TEST_F(FormTest, ReferenceToAnEmptyTableSaysWhatToAddFirst) {
    FormPage* page = openNew("attendance");
    auto* combo = child<QComboBox>(page, "employee");
    EXPECT_EQ(combo->count(), 0);
    // With nothing to choose, the required field could not be filled, so the note tells the user
    // which table comes first. Saving is still refused in the usual way.
    EXPECT_EQ(child<QLabel>(page->editor("employee"), "note")->text(), "Add employees first.");
    save(page);
    EXPECT_EQ(messageOf(page, "employee"), "Required");
    EXPECT_EQ(store().table("attendance").size(), 0u);
}

TEST_F(FormTest, OptionalReferenceOffersNoneAndEveryKindRoundTrips) {
    open(ledgerApp());
    Record owner = saved("people", values({{"name", text("Zed")}}));
    FormPage* page = openNew("items");
    auto* ownerBox = child<QComboBox>(page, "owner");
    // An optional reference has "None" as entry 0, selected at first, so the only person is at
    // index 1. People are shown by name alone, without a number behind it.
    EXPECT_EQ(items(ownerBox), QStringList({"None", "Zed"}));
    EXPECT_EQ(ownerBox->currentIndex(), 0);
    EXPECT_EQ(child<QLabel>(page->editor("rate"), "suffix")->text(), "%");

    type(page, "name", "Drill");
    type(page, "rate", "12,5");
    child<screens::Switch>(page, "active")->setChecked(true);
    child<QPlainTextEdit>(page, "note")->setPlainText("two\nlines ");
    ownerBox->setCurrentIndex(1);
    save(page);
    ASSERT_EQ(store().table("items").size(), 1u);
    const Record& item = *store().table("items").begin();
    EXPECT_EQ(item.get("rate"), Value(12.5));
    EXPECT_EQ(item.get("active"), Value(true));
    // The blank at the end is cut off, while the line break inside the text stays.
    EXPECT_EQ(item.get("note"), text("two\nlines"));
    EXPECT_EQ(item.get("owner"), Value(owner.id));
    // Fields left alone differ by kind: a date stays without a value, a number is stored as 0.
    EXPECT_TRUE(isNone(item.get("when")));
    EXPECT_EQ(item.get("qty"), Value(0.0));
}

TEST_F(FormTest, DatePickerStaysWithinItsRange) {
    // A stored date outside the range opens the picker at the nearest end of it.
    const QDate today(2025, 3, 12);
    // A date before the range is moved to its first day, 1 January 1950, and the one after it to 1
    // January 2100. Dates within the range, such as 29 February 2024, pass unchanged.
    EXPECT_EQ(screens::pickerStart(text("1900-05-01"), today), QDate(1950, 1, 1));
    EXPECT_EQ(screens::pickerStart(text("2300-01-01"), today), QDate(2100, 1, 1));
    EXPECT_EQ(screens::pickerStart(text("2024-02-29"), today), QDate(2024, 2, 29));
    EXPECT_EQ(screens::pickerStart(Value(), today), today);
    // QDate has no year 0, so this text gives no valid date. It is treated like an empty value and
    // the picker starts at today, not at the lower end.
    EXPECT_EQ(screens::pickerStart(text("0000-01-01"), today), today);

    Record e = employee("Old", values({{"joined", text("1900-05-01")}}));
    screens::openRecordForm(*nav, *controller, e);
    auto* page = nav->topAs<FormPage>();
    child<QToolButton>(page->editor("joined"), "openPicker")->click();
    auto* picker = child<QCalendarWidget>(page->editor("joined"), "datePicker");
    EXPECT_EQ(picker->selectedDate(), QDate(1950, 1, 1));
    EXPECT_EQ(picker->minimumDate(), QDate(1950, 1, 1));
    EXPECT_EQ(picker->maximumDate(), QDate(2100, 1, 1));
    picker->setSelectedDate(QDate(2020, 6, 15));
    // Selecting a day in code does not emit activated(), so the signal is sent by hand in place of
    // the user's double click or Enter. The box then shows the day, and the store gets its
    // year-month-day form.
    Q_EMIT picker->activated(QDate(2020, 6, 15));
    EXPECT_EQ(child<QLineEdit>(page, "joined")->text(), "15 Jun 2020");
    save(page);
    EXPECT_EQ(store().find("employees", e.id)->get("joined"), text("2020-06-15"));
}

TEST_F(FormTest, RefusedSaveKeepsEverythingAsTyped) {
    Record e = employee("Asha");
    Record leave = saved("leaves", values({{"employee", Value(e.id)},
                                           {"from", text("2025-03-10")},
                                           {"to", text("2025-03-11")},
                                           {"reason", text("Trip")}}));
    // A snapshot of the request as stored, used twice below: against the store after the refusal,
    // and against the data on disk after leaving.
    Record copy = *store().find("leaves", leave.id);
    screens::openRecordForm(*nav, *controller, copy);
    auto* page = nav->topAs<FormPage>();
    type(page, "reason", "Wedding ");
    page->editor("to")->findChild<QToolButton*>("openPicker")->click();
    auto* picker = page->editor("to")->findChild<QCalendarWidget*>("datePicker");
    // 1 March lies before the start on 10 March. Both dates read well on their own, so the refusal
    // comes from comparing them and appears at the top of the page.
    Q_EMIT picker->activated(QDate(2025, 3, 1));
    save(page);

    EXPECT_EQ(nav->top(), page);
    EXPECT_EQ(page->errorMessage(), "The end date is before the start date.");
    // Even the blank after the word is still there: trimming belongs to the stored value and must
    // not touch the box.
    EXPECT_EQ(child<QLineEdit>(page, "reason")->text(), "Wedding ");
    EXPECT_EQ(child<QLineEdit>(page, "to")->text(), "01 Mar 2025");
    EXPECT_EQ(*store().find("leaves", leave.id), copy); // the stored request is untouched

    // Back after the refusal asks before dropping what was typed, and then leaves no trace.
    QString asked;
    screens::testing::setNextDialogAnswer([&](QDialog& d) {
        asked = d.findChild<QLabel*>("question")->text();
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(nav->goBack());
    EXPECT_EQ(asked, "Discard your changes?");
    settle();
    // Read back from disk, so neither the refused save nor the discarded edit can have been
    // written.
    EXPECT_EQ(*reopened()->store().find("leaves", leave.id), copy);
}

TEST_F(FormTest, SaveIgnoresPressesWhileItRunsAndAfterItClosedThePage) {
    int submits = 0;
    // Declared before it is assigned because the callback captures the variable by reference and
    // uses it when the form is submitted. By then it points to the finished page.
    FormPage* page = nullptr;
    page = new FormPage(*nav, *controller, "Ask", {test::makeField("note", "Note", FieldType::text)}, {},
                        [&](const RecordMap&) {
                            ++submits;
                            page->submit(); // a press that arrives while the save runs
                        });
    nav->pushPage(page);
    QAbstractButton* save = nav->barButton(page, "submit");
    save->click();
    // The page has been submitted but settle() has not run, so the object is still there to
    // receive the press. Of the three submits in this test one may reach the callback, and the
    // page may close once.
    page->submit(); // the second press of a double click, before the page is gone
    settle();
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(nav->closedCount(), 1);
}

TEST_F(FormTest, EditorsAre360WideOnAWideWindowAndFillANarrowOne) {
    open(ledgerApp(), 1280);
    FormPage* page = openNew("items");
    settle();
    EXPECT_EQ(page->editor("name")->width(), 360);
    // The note takes the width of a whole row: two editors of 360 and 16 pixels more make 736.
    EXPECT_EQ(page->editor("note")->width(), 736);

    open(ledgerApp(), 800);
    page = openNew("items");
    auto* scroll = page->findChild<QScrollArea*>("formScroll");
    ASSERT_NE(scroll, nullptr);
    // Tall enough to show every editor, or short enough to scroll: either way the editors fill the
    // width left beside the vertical scroll bar, and the page never scrolls sideways.
    for (int height : {2000, 200}) {
        // At 2000 pixels everything fits and the room is the full 800, so the editors are 760
        // wide. At 200 the vertical bar appears and its width is taken off first. The same 40
        // pixels are left free in both cases.
        page->resize(800, height);
        settle();
        const QScrollBar* bar = scroll->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), height == 200);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << height;
        const int room = 800 - (bar->isVisible() ? bar->width() : 0);
        EXPECT_EQ(page->editor("name")->width(), room - 40) << height;
        EXPECT_EQ(page->editor("note")->width(), room - 40) << height;
    }
}

// What the record check refuses is shown on the form, which keeps everything as typed.
TEST_F(FormTest, ARefusedValueIsShownAndWhatWasTypedStays) {
    // Each case spoils one field of an otherwise valid employee, so the message can have no other
    // cause. "25:99" has the right shape but is no time of day. The last name starts with U+202E,
    // which draws what follows from right to left and is itself invisible.
    const struct {
        const char* field;
        const char* typed;
        const char* message;
    } cases[] = {
        {"shift", "9am", "Shift starts at: enter a 24-hour time such as 09:00 or 18:30."},
        {"shift", "25:99", "Shift starts at: enter a 24-hour time such as 09:00 or 18:30."},
        {"salary", "-65000", "Monthly salary cannot be negative."},
        {"name", "\u202eRLO 0,000,999 sR", "Name: remove the invisible control characters from the text."},
    };
    for (const auto& c : cases) {
        FormPage* page = openNew("employees");
        type(page, "name", "Asha");
        type(page, "salary", "65000");
        // Replaces the good value typed just before when the case is about the name or the salary.
        // The box must later hold this exact text, so it is set in one go.
        child<QLineEdit>(page, c.field)->setText(QString::fromUtf8(c.typed));
        save(page);
        EXPECT_EQ(nav->top(), page) << c.typed;
        EXPECT_EQ(page->errorMessage(), QString::fromUtf8(c.message)) << c.typed;
        EXPECT_EQ(child<QLineEdit>(page, c.field)->text(), QString::fromUtf8(c.typed));
        EXPECT_TRUE(store().table("employees").empty());
        // Closes the page directly, since goBack() would ask about the text that was typed. The
        // next case then starts from a fresh form.
        nav->closePage(page);
        settle();
    }
}

TEST_F(FormTest, TypedDatesAreReadInTheImportFormsAndRefusedWithTheirTextKept) {
    // A case without a stored value stands for a refusal, and the loop takes its second half from
    // that. The accepted forms read the day first: 05/03/2024 is 5 March.
    struct Case {
        const char* typed;
        const char* reads;   // the note while typing; empty when nothing was read
        const char* shows;   // the box after leaving it
        const char* message; // under the box after leaving it
        Value stored;
    };
    const Case cases[] = {
        {"05/03/2024", "Read as 05 Mar 2024", "05 Mar 2024", "", text("2024-03-05")},
        {"2024-03-05", "Read as 05 Mar 2024", "05 Mar 2024", "", text("2024-03-05")},
        {"5 Mar 2024", "Read as 05 Mar 2024", "05 Mar 2024", "", text("2024-03-05")},
        {" 1 January 1950 ", "Read as 01 Jan 1950", "01 Jan 1950", "", text("1950-01-01")},
        {"31/04/2024", "", "31/04/2024", "Enter a date such as 05/03/2024 or 5 Mar 2024", {}},
        {"29 Feb 2023", "", "29 Feb 2023", "Enter a date such as 05/03/2024 or 5 Mar 2024", {}},
        {"next tuesday", "", "next tuesday", "Enter a date such as 05/03/2024 or 5 Mar 2024", {}},
        {"31/12/1949", "", "31/12/1949", "Enter a date from 1950 to 2100", {}},
        {"2100-01-02", "", "2100-01-02", "Enter a date from 1950 to 2100", {}},
    };
    for (const Case& c : cases) {
        FormPage* page = openNew("employees");
        type(page, "name", "Asha");
        type(page, "salary", "30000");
        auto* box = child<QLineEdit>(page, "joined");
        box->setFocus();
        // The box opens with today's date as the default. Selecting it lets the first key replace
        // it, as for a user who tabs into the field.
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(c.typed));
        // A hidden note may still hold an earlier text, so it counts as empty here. The expected
        // text applies while typing, before the box is left.
        EXPECT_EQ(child<QLabel>(page->editor("joined"), "note")->isVisible()
                      ? child<QLabel>(page->editor("joined"), "note")->text()
                      : QString(),
                  QString::fromUtf8(c.reads))
            << c.typed;
        // Sent by hand in place of leaving the box. At this point a readable date is rewritten in
        // its display form, while other text stays as typed and gets its message.
        Q_EMIT box->editingFinished();
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shows)) << c.typed;
        EXPECT_EQ(messageOf(page, "joined"), QString::fromUtf8(c.message)) << c.typed;
        save(page);
        if (isNone(c.stored)) {
            // Refused: nothing saved, the text stays for mending, and the keyboard is on it.
            EXPECT_EQ(nav->top(), page) << c.typed;
            EXPECT_TRUE(store().table("employees").empty()) << c.typed;
            EXPECT_EQ(box->text(), QString::fromUtf8(c.shows)) << c.typed;
            EXPECT_EQ(QApplication::focusWidget(), box) << c.typed;
            // The notice at the top puts the field's label before the message that sits under the
            // box, so one text is checked in two places.
            EXPECT_EQ(page->errorMessage(), "Joining date: " + QString::fromUtf8(c.message)) << c.typed;
            nav->closePage(page);
        } else {
            ASSERT_EQ(store().table("employees").size(), 1u) << c.typed;
            EXPECT_EQ(store().table("employees").begin()->get("joined"), c.stored) << c.typed;
            // Removes the saved employee so that the next case again starts from an empty table;
            // the size checks rely on it.
            controller->deleteRecord(*store().table("employees").begin());
        }
        settle();
    }
}

TEST_F(FormTest, KeyboardOpensOnTheFirstFieldAndSavesWithEnterOrCtrlS) {
    // The key press is kept as a function so that three ways of saving go through the same steps,
    // the refused save as well as the successful one.
    struct Case {
        const char* how;
        std::function<void(QWidget*)> press;
    };
    const Case cases[] = {
        {"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
        {"Ctrl+S", [](QWidget* w) { QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier); }},
        {"Ctrl+Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier); }},
    };
    for (const Case& c : cases) {
        FormPage* page = openNew("employees");
        settle();
        // Typing starts in the first field, without a click.
        auto* name = child<QLineEdit>(page, "name");
        EXPECT_EQ(QApplication::focusWidget(), name) << c.how;
        QTest::keyClicks(QApplication::focusWidget(), "Asha");
        // Tab goes on in the order the fields are shown, Shift+Tab back.
        const std::string second = tableByKey(controller->definition(), "employees").fields.at(1).key;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), page->editor(second)->input()) << c.how;
        // Qt reports Shift+Tab as a key of its own, Key_Backtab; sending Key_Tab with Shift would
        // not be the same event.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), name) << c.how;

        // A refused save puts the keyboard on the first field in error.
        c.press(QApplication::focusWidget());
        settle();
        EXPECT_EQ(nav->top(), page) << c.how;
        EXPECT_EQ(messageOf(page, "salary"), "Required") << c.how;
        EXPECT_EQ(QApplication::focusWidget(), page->editor("salary")->input()) << c.how;

        // Typed into the focused widget without looking it up: if the refusal had not moved the
        // focus to the salary, the second save would fail.
        QTest::keyClicks(QApplication::focusWidget(), "30000");
        c.press(QApplication::focusWidget());
        settle();
        // Compares the pointer without following it, as the page may be gone after the save.
        EXPECT_NE(nav->top(), page) << c.how;
        ASSERT_EQ(store().table("employees").size(), 1u) << c.how;
        controller->deleteRecord(*store().table("employees").begin());
        settle();
    }
    // Enter in a multi-line box starts a new line rather than saving.
    FormPage* page = new FormPage(*nav, *controller, "Ask", {test::makeField("note", "Note", FieldType::multiline)}, {},
                                  [](const RecordMap&) {});
    nav->pushPage(page);
    settle();
    auto* lines = child<QPlainTextEdit>(page, "note");
    EXPECT_EQ(QApplication::focusWidget(), lines);
    QTest::keyClicks(lines, "a");
    QTest::keyClick(lines, Qt::Key_Return);
    QTest::keyClicks(lines, "b");
    EXPECT_EQ(nav->top(), page);
    EXPECT_EQ(lines->toPlainText(), "a\nb");
}

TEST_F(FormTest, LeavingAnEditedFormAsksWhetherToDiscard) {
    // Unchanged: leaves without a question.
    FormPage* page = openNew("employees");
    bool asked = false;
    // Set to notice a question that should not come. As no dialog uses it up, it has to be cleared
    // below, or it would answer a dialog of a later step.
    screens::testing::setNextDialogAnswer([&](QDialog&) {
        asked = true;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(nav->goBack());
    EXPECT_FALSE(asked);
    screens::testing::setNextDialogAnswer(nullptr);
    settle();

    page = openNew("employees");
    type(page, "name", "Asha");
    struct Answer {
        int result;
        bool leaves;
    };
    // Rejecting comes first, because accepting closes the page. The second pass also shows that
    // keeping the changes does not stop the question from being asked again.
    for (const Answer& a : {Answer{QDialog::Rejected, false}, Answer{QDialog::Accepted, true}}) {
        QStringList buttons;
        screens::testing::setNextDialogAnswer([&](QDialog& d) {
            EXPECT_EQ(d.findChild<QLabel*>("question")->text(), "Discard your changes?");
            buttons << d.findChild<QPushButton*>("no")->text() << d.findChild<QPushButton*>("yes")->text();
            return a.result;
        });
        // goBack() returns whether the page was left, so it is false for "Keep editing" and true
        // for "Discard".
        EXPECT_EQ(nav->goBack(), a.leaves);
        EXPECT_EQ(buttons, QStringList({"Keep editing", "Discard"}));
        if (!a.leaves) {
            EXPECT_EQ(child<QLineEdit>(page, "name")->text(), "Asha");
        }
    }
    settle();
    EXPECT_TRUE(store().table("employees").empty());
}

TEST_F(FormTest, PastingAPageOfTextIntoAnyEditorKeepsTheOtherFields) {
    const QString page10k = QString(10000, QChar('x'));
    FormPage* page = openNew("employees");
    type(page, "name", "Asha");
    type(page, "salary", "30000");
    for (QLineEdit* box : page->findChildren<QLineEdit*>()) {
        // These two hold the values that must survive the pastes, so they are passed over and
        // compared at the end.
        if (box->objectName() == "name" || box->objectName() == "salary") continue;
        box->setFocus();
        QApplication::clipboard()->setText(page10k);
        // Goes through the clipboard because a paste arrives as one change, unlike single keys.
        // Leaving the box is then signalled by hand so that the date editor judges its text.
        box->paste();
        Q_EMIT box->editingFinished();
    }
    settle();
    EXPECT_EQ(child<QLineEdit>(page, "name")->text(), "Asha");
    EXPECT_EQ(child<QLineEdit>(page, "salary")->text(), "30000");
    // A plain text field keeps all 10,000 characters; the limit of 40 applies to the date box.
    EXPECT_EQ(child<QLineEdit>(page, "designation")->text(), page10k);
    // The date box keeps a readable piece of it and says it is no date.
    EXPECT_LE(child<QLineEdit>(page, "joined")->text().size(), 40);
    EXPECT_EQ(messageOf(page, "joined"), "Enter a date such as 05/03/2024 or 5 Mar 2024");
    save(page);
    // The date cannot be read, so the save has to be refused and the form stays open with what was
    // pasted.
    EXPECT_EQ(nav->top(), page);
}

} // namespace
} // namespace tallivant::test
