/*
 * Carries out the commands that work on the app's own rules: sample records, closing and reopening
 * a month, the dashboard, and the actions a record offers. appCommands() ties each command name to
 * a handler, which gets the started controller, the arguments after the name and the output
 * streams in one Invocation. Handlers return 0 and report trouble by throwing, which run() turns
 * into a message and an exit status. Record actions run the same code the table definitions hold,
 * so the form prompt has to be replaced by the KEY=VALUE pairs before the action starts.
 */
#include "cli.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/json.h"
#include "core/text.h"
#include "core/translate.h"
#include "form_values.h"
#include "staff/closing.h"
#include "staff/payroll.h"

#include <algorithm>
#include <ostream>

namespace tallivant::cli {

namespace {

// Transient messages of actions go to standard output, one per line.
class ConsoleScreen : public ScreenContext {
public:
    explicit ConsoleScreen(std::ostream& out)
        : m_out(out) {}
    // Messages may quote record text, so control characters are replaced before they reach the
    // terminal.
    void showMessage(const std::string& text) override { m_out << terminalText(text) << "\n"; }

private:
    // Held by reference: the stream must outlive the screen, which lives only as long as one
    // command.
    std::ostream& m_out;
};

// Answers the form prompt of an action from the command line's KEY=VALUE pairs, as if the user had
// opened the form and typed them.
void answerFromCommandLine(AppController& controller, std::vector<std::string> typed) {
    // The callback stays in the controller after this function returns, so it owns its copy of the
    // pairs. An action that asks twice gets the same pairs both times.
    controller.setAskForValues([typed = std::move(typed)](ScreenContext*, AppController& c, const std::string&,
                                                          const std::vector<FieldDef>& fields, const std::string&,
                                                          const RecordMap& initial) -> std::optional<RecordMap> {
        return collectFormValues(c, fields, initial, typed);
    });
}

// With takesValues false, an argument after the id is refused; with it true, the arguments after
// the id become the form's answers.
int runRecordAction(Invocation& inv, const std::string& tableKey, const std::string& actionId, bool takesValues) {
    // When values are taken, no other check guards args[0] below.
    if (inv.args.empty()) throw UsageError("missing the record id");
    if (!takesValues) expectArgs(inv, 1, 1);
    AppController& c = inv.controller;
    const TableDef& table = tableArg(c, tableKey);
    // A copy, so the action still sees the record as it was found while it changes the store.
    const Record record = recordArg(c, table, inv.args[0]);
    const RecordAction* action = findRecordAction(table, actionId);
    // The ids come from appCommands(), so a miss means the command list and the definition
    // disagree, not that the user mistyped.
    if (!action) throw std::logic_error("no action \"" + actionId + "\"");
    // An action without a visibleWhen is offered for every record.
    if (action->visibleWhen && !action->visibleWhen(record, c.store()))
        throw UserError("\"" + c.translate(action->label) + "\" is not offered for this " +
                        lowerText(c.translate(table.singularLabel)) + ".");
    answerFromCommandLine(c, std::vector<std::string>(inv.args.begin() + 1, inv.args.end()));
    ConsoleScreen screen(inv.out);
    RecordActionContext context{&screen, c, record};
    action->run(context);
    return 0;
}

int sampleCommand(Invocation& inv) {
    const bool add = inv.args.size() == 1 && inv.args[0] == "--add";
    // "--add" counts only as the sole argument: "sample --add x" leaves add false and fails here
    // with too many arguments.
    if (!add) expectArgs(inv, 0, 0);
    // Made-up employees among a real business's records would be paid with them.
    if (!add && !inv.controller.store().isEmpty())
        throw UserError("This data folder already holds records. Run \"sample --add\" to add the sample employees "
                        "to them anyway.");
    inv.controller.addSampleData();
    return 0;
}

int markEveryoneCommand(Invocation& inv) {
    expectArgs(inv, 0, 0);
    const AppAction* action = findAppAction(inv.controller.definition(), "mark-everyone-present");
    if (!action) throw std::logic_error("no action \"mark-everyone-present\"");
    ConsoleScreen screen(inv.out);
    action->run(&screen, inv.controller);
    return 0;
}

// The JSON is gathered in one string and written at the end, so a card or list that throws leaves
// no half answer on the output. Card values are strings, already formatted for display, and lists
// hold record ids.
int dashboardCommand(Invocation& inv) {
    expectArgs(inv, 0, 0);
    AppController& c = inv.controller;
    const AppDefinition& app = c.definition();
    const MoneyFormat money = c.moneyFormat();
    std::string json = "{\"cards\":[";
    bool first = true;
    for (const DashboardCard& card : app.dashboardCards) {
        if (!first) json += ',';
        first = false;
        json += "{\"label\":";
        appendJsonString(json, card.label);
        json += ",\"value\":";
        appendJsonString(json, card.value(c.store(), money));
        json += '}';
    }
    json += "],\"lists\":[";
    first = true;
    for (const DashboardList& list : app.dashboardLists) {
        if (!first) json += ',';
        first = false;
        json += "{\"title\":";
        appendJsonString(json, list.title);
        json += ",\"items\":[";
        bool firstItem = true;
        for (const Record* r : list.items(c.store())) {
            if (!firstItem) json += ',';
            firstItem = false;
            appendJsonString(json, r->id);
        }
        json += "]}";
    }
    json += "]}";
    inv.out << json << "\n";
    return 0;
}

// Both month commands take exactly one argument, and a month that cannot be read ends in a usage
// error before anything is changed.
Date monthArg(const Invocation& inv) {
    expectArgs(inv, 1, 1);
    const std::optional<Date> month = staff::readMonth(inv.args[0]);
    if (!month) throw UsageError("expected a month as YYYY-MM, got '" + inv.args[0] + "'");
    return *month;
}

// Closing from a script asks nothing; the warning about leave still waiting goes to the error
// stream, as the window's question does before it closes.
int closeMonthCommand(Invocation& inv) {
    const Date month = monthArg(inv);
    int pending = 0;
    for (const Record& r : inv.controller.store().table("leaves")) {
        if (r.text("status") != "Pending") continue;
        const std::optional<Date> from = readDate(r.get("from"));
        // Leave without a readable end counts as a single day. The empty Date is only a filler,
        // since the test below needs a start.
        const Date to = readDate(r.get("to")).value_or(from.value_or(Date{}));
        // Counts leave that overlaps the month at all: for 2024-02, leave from 2024-01-30 to
        // 2024-02-02 starts by 29 February and ends no earlier than month, so it counts.
        if (from && *from <= Date{month.year, month.month, staff::daysInMonth(month)} && month <= to) ++pending;
    }
    if (pending > 0 && inv.err)
        *inv.err << "Warning: " << pending << " leave request" << (pending == 1 ? " for " : "s for ")
                 << monthYear(month) << (pending == 1 ? " is" : " are") << " still waiting.\n";
    staff::closeMonth(inv.controller, month);
    return 0;
}

int reopenMonthCommand(Invocation& inv) {
    staff::reopenMonth(inv.controller, monthArg(inv));
    return 0;
}

} // namespace

// Each row gives the name, the usage line, the handler and the access. Access::write makes run()
// lock the folder before loading it; a command that changes records needs it, or it gets a
// controller started read-only.
std::vector<CommandInfo> appCommands() {
    return {
        {"sample", "sample [--add]", sampleCommand, Access::write},
        {"close-month", "close-month YYYY-MM", closeMonthCommand, Access::write},
        {"reopen-month", "reopen-month YYYY-MM", reopenMonthCommand, Access::write},
        {"dashboard", "dashboard", dashboardCommand},
        {"mark-everyone-present", "mark-everyone-present", markEveryoneCommand, Access::write},
        {"mark-attendance", "mark-attendance EMP_ID [KEY=VALUE]...",
         [](Invocation& inv) { return runRecordAction(inv, "employees", "mark-attendance", true); }, Access::write},
        {"give-advance", "give-advance EMP_ID [KEY=VALUE]...",
         [](Invocation& inv) { return runRecordAction(inv, "employees", "give-advance", true); }, Access::write},
        {"approve", "approve LEAVE_ID",
         [](Invocation& inv) { return runRecordAction(inv, "leaves", "approve", false); }, Access::write},
        {"reject", "reject LEAVE_ID", [](Invocation& inv) { return runRecordAction(inv, "leaves", "reject", false); },
         Access::write},
    };
}

} // namespace tallivant::cli
