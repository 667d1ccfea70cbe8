#pragma once

#include "report_table.h"
#include "translate.h"
#include "value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallivant {

class AppController;
class RecordStore;
struct MoneyFormat;

enum class FieldType { text, multiline, number, money, percent, date, choice, ref, phone, email, toggle };

// Edited in a text box.
bool isTextKind(FieldType t);
// number, money and percent.
bool isNumericKind(FieldType t);

// An RGB colour (0xRRGGBB).
struct Colour {
    std::uint32_t rgb = 0;
    bool operator==(const Colour&) const = default;
};

struct FieldDef {
    std::string key;
    std::string label;
    FieldType type = FieldType::text;
    bool required = false;
    std::vector<std::string> options;
    std::optional<std::string> refTable;
    bool inList = false;
    std::optional<std::string> hint;
    // "today" stands for today's date when a record is created.
    std::optional<Value> defaultValue;
    // The lowest number the field takes; 0 for amounts and counts that mean nothing below zero.
    std::optional<double> minimum;
    // A 24-hour clock time ("9:05", "18.30") or nothing.
    bool clockTime = false;
};

// Fields whose values, taken together, at most one record of the table may hold (one attendance
// record per employee and day). Records missing any of them are not compared.
struct UniqueRule {
    std::vector<std::string> fields;
    // The English refusal; each field's key in braces stands for that field's shown value.
    std::string message;
};

struct Badge {
    std::string text;
    Colour colour;
    bool operator==(const Badge&) const = default;
};

// Where a record action or app action shows its dialogs, pages and messages.
class ScreenContext {
public:
    virtual ~ScreenContext() = default;
    // A transient message (already filled in, English) for the message bar.
    virtual void showMessage(const std::string& text) = 0;
    // False once the screen that started the action has gone.
    virtual bool isShown() const { return true; }
};

struct RecordActionContext {
    ScreenContext* screen = nullptr;
    AppController& controller;
    const Record& record;
};

struct DetailFigure {
    std::string label;
    std::function<Cell(const Record&, const RecordStore&)> value;
    bool showInList = false;
    bool isMoney = false;
    std::function<std::optional<Colour>(const Record&, const RecordStore&)> colour;
};

struct DetailTable {
    std::string title;
    std::function<ReportTable(const Record&, const RecordStore&)> build;
};

// Actions, documents and reports carry a stable id (a slug such as "mark-attendance"): callers find
// them by it, never by their English label, which is for showing.
struct RecordAction {
    std::string id;
    std::string label;
    std::string icon;
    std::function<void(RecordActionContext&)> run;
    std::function<bool(const Record&, const RecordStore&)> visibleWhen;
};

struct RecordDocument {
    std::string id;
    std::string label;
    std::function<PrintDocument(const Record&, const RecordStore&)> build;
};

struct DashboardCard {
    std::string label;
    std::function<std::string(const RecordStore&, const MoneyFormat&)> value;
    std::optional<Colour> colour;
};

struct DashboardList {
    std::string title;
    std::string emptyText;
    std::function<std::vector<const Record*>(const RecordStore&)> items;
};

// An English text with its placeholders' values, translated where it is shown.
struct ShownText {
    std::string text;
    TextValues values;
    bool operator==(const ShownText&) const = default;
};

// An operation on a report's page menu ("Close this month"), asked about first.
struct ReportAction {
    std::string id;
    std::string label; // English
    // Whether the menu offers it now.
    std::function<bool(const RecordStore&)> available;
    // Yes/no questions asked in turn before it runs; a no to any stops it.
    std::function<std::vector<ShownText>(const RecordStore&)> questions;
    // Runs it (UserError when refused) and says what it did.
    std::function<ShownText(AppController&)> run;
};

// Periods the app holds closed (months whose payroll is settled), listed on the settings screen,
// each with a way to open it again.
struct ClosedPeriods {
    std::string heading; // English
    std::string emptyText;
    std::string reopenLabel;
    // Each closed period: an id and the text shown for it.
    std::function<std::vector<std::pair<std::string, ShownText>>(const RecordStore&)> list;
    std::function<void(AppController&, const std::string& id)> reopen;
};

// One of the documents a report prints together, with the name (no extension) its own file takes.
struct BatchDocument {
    std::string fileStem;
    PrintDocument document;
};

// Documents a report prints one per row, all at once (a payslip for each employee on a payroll
// sheet): as one PDF, a page run per document, or as one file each.
struct ReportBatch {
    std::string title;      // English: the printed PDF's title and print job ("Payslips")
    std::string printLabel; // English menu texts
    std::string saveLabel;
    std::function<std::vector<BatchDocument>(const RecordStore&)> build;
};

struct ReportDef {
    std::string id;
    std::string title;
    std::string description;
    std::function<ReportTable(const RecordStore&)> build;
    // The period a printed report covers, as its subtitle ("December 2026"); none: no subtitle.
    std::function<std::string(const RecordStore&)> period = nullptr;
    std::optional<ReportBatch> batch = std::nullopt;
    // A line added to the printed meta line ("Closed on 03 Jan 2027"); none or empty: nothing.
    std::function<std::string(const RecordStore&)> note = nullptr;
    std::vector<ReportAction> actions = {};
};

struct AppAction {
    std::string id;
    std::string label;
    std::string icon;
    std::function<void(ScreenContext*, AppController&)> run;
};

// Records that a change of another record leaves behind, which the person may want removed with it:
// the days an approved leave wrote into attendance, once the leave is cancelled.
struct LeftBehind {
    std::vector<std::pair<std::string, std::string>> records; // table and id
    // English, with {n}: asked before the change ("Its 3 leave days are in attendance. Remove them too?").
    std::string question;
    // English, with {n} and {list}: what stays when they are kept.
    std::string note;
    std::string list; // the records as shown ("05 Mar 2025, 06 Mar 2025")
};

// When an imported row stands for a record that is already stored: every field of `same` holds the
// same text (ignoring letter case and surrounding spaces), and every field of `sameWhenBothHave` does
// too where both the row and the record have a value for it.
struct DuplicateRule {
    std::vector<std::string> same;
    std::vector<std::string> sameWhenBothHave;
};

struct TableDef {
    std::string key;
    std::string pluralLabel;
    std::string singularLabel;
    // The nouns a count of records takes ("1 attendance record", "17 attendance records") where
    // the labels above do not count well; empty means the labels themselves.
    std::string countSingularLabel;
    std::string countPluralLabel;
    std::string icon;
    std::vector<FieldDef> fields;
    std::string titleField;
    std::optional<std::string> numberPrefix;
    std::vector<DetailFigure> figures;
    std::vector<DetailTable> detailTables;
    std::vector<RecordAction> actions;
    std::vector<RecordDocument> documents;
    std::function<std::optional<Badge>(const Record&, const RecordStore&)> badge;
    bool inNavigation = true;
    std::optional<std::string> parentField;
    bool newestFirst = false;
    // An English message that stops the save, or nothing.
    std::function<std::optional<std::string>(const Record&, const RecordStore&)> validate;
    std::vector<UniqueRule> unique;
    // Adjusts a record read from an import file before it is checked (an import never approves
    // anything); an English note when it changed something, counted in the outcome message.
    std::function<std::optional<std::string>(Record&)> adjustImported;
    // Rows of an import file that match a stored record by any of these rules are the same record
    // again; none: every row is new.
    std::vector<DuplicateRule> duplicates;
    // Refuses a change a person makes to a record that may no longer change (a day of a closed
    // month): `stored` as it is (null for a new record), `saved` as it would be (null when it is
    // deleted). Records pulled by sync or restored are not asked about.
    std::function<std::optional<ShownText>(const Record* stored, const Record* saved, const RecordStore&)> guard;
    // What saving a stored record as `saved`, or deleting it (saved is null), would leave behind.
    std::function<std::optional<LeftBehind>(const Record& stored, const Record* saved, const RecordStore&)> leftBehind;
};

// The label that counts `n` records of the table: one or many.
inline const std::string& countLabel(const TableDef& table, std::size_t n) {
    if (n == 1) return table.countSingularLabel.empty() ? table.singularLabel : table.countSingularLabel;
    return table.countPluralLabel.empty() ? table.pluralLabel : table.countPluralLabel;
}

// Where sample data is written: each insert passes the same check as a record saved by hand.
class RecordInserter {
public:
    virtual ~RecordInserter() = default;
    virtual const RecordStore& store() const = 0;
    // A new record of the table with a fresh id (and number, when asked), checked and stored.
    // A refusal throws UserError.
    virtual Record insert(std::string_view table, RecordMap values, bool numbered = false) = 0;
};

struct AppDefinition {
    std::string id;
    std::string name;
    std::string description;
    std::string icon;
    std::vector<TableDef> tables;
    std::vector<DashboardCard> dashboardCards;
    std::vector<DashboardList> dashboardLists;
    std::vector<ReportDef> reports;
    std::function<void(RecordInserter&)> loadSampleData;
    std::string currency;
    std::vector<AppAction> appActions;
    // Notices at the top of the dashboard, computed afresh each time it is shown.
    std::function<std::vector<ShownText>(const RecordStore&)> dashboardNotices;
    std::optional<ClosedPeriods> closedPeriods;
};

// The table with that key. A key the declaration does not hold is a programming error.
const TableDef& tableByKey(const AppDefinition& app, std::string_view key);
const TableDef* findTable(const AppDefinition& app, std::string_view key);
const FieldDef* fieldByKey(const TableDef& table, std::string_view key);

// The part with that id, or nullptr.
const RecordAction* findRecordAction(const TableDef& table, std::string_view id);
const RecordDocument* findRecordDocument(const TableDef& table, std::string_view id);
const ReportDef* findReport(const AppDefinition& app, std::string_view id);
const AppAction* findAppAction(const AppDefinition& app, std::string_view id);

// The field of `child` named by its parentField when it points at `parent`, i.e. `child` hangs
// under `parent`; nullptr otherwise.
const FieldDef* parentFieldOf(const TableDef& child, const TableDef& parent);

} // namespace tallivant
