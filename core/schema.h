#pragma once

#include "report_table.h"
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

struct ReportDef {
    std::string id;
    std::string title;
    std::string description;
    std::function<ReportTable(const RecordStore&)> build;
};

struct AppAction {
    std::string id;
    std::string label;
    std::string icon;
    std::function<void(ScreenContext*, AppController&)> run;
};

struct TableDef {
    std::string key;
    std::string pluralLabel;
    std::string singularLabel;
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
    std::function<void(RecordStore&)> loadSampleData;
    std::string currency;
    std::vector<AppAction> appActions;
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
