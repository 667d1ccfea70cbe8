#include "declaration_texts.h"

#include "core/controller.h"
#include "core/record_store.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <unordered_set>

namespace tallivant::tools {

namespace {

class Collector {
public:
    void add(const std::string& text) {
        if (!hasLetter(text) || !m_seen.insert(text).second) return;
        m_texts.push_back(text);
    }
    void addField(const FieldDef& field) {
        add(field.label);
        if (field.hint) add(*field.hint);
        for (const std::string& option : field.options)
            add(option);
    }
    // The headers and the totals row's labels; the other cells are the records' own values.
    void addTable(const ReportTable& table) {
        for (const std::string& header : table.headers)
            add(header);
        if (table.totalsRow)
            for (const Cell& cell : *table.totalsRow)
                if (const auto* text = std::get_if<std::string>(&cell)) add(*text);
    }
    std::vector<std::string> take() { return std::move(m_texts); }

private:
    // Bytes of non-ASCII characters count as letters.
    static bool hasLetter(const std::string& text) {
        for (char c : text)
            if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) return true;
        return false;
    }

    std::unordered_set<std::string> m_seen;
    std::vector<std::string> m_texts;
};

// A data folder of our own that nothing is written to: the controller is opened read-only.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path = std::filesystem::temp_directory_path() / ("tallivant-texts-" + std::to_string(stamp));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// A record of the table to run its actions and detail tables on: the first sample record for
// which `wanted` holds, else a blank one.
template <class Wanted> Record sampleRecord(const AppController& c, const TableDef& table, Wanted wanted) {
    for (const Record& r : c.store().table(table.key))
        if (wanted(r)) return r;
    return c.newRecord(table.key);
}

} // namespace

std::vector<std::string> declarationTexts(const AppDefinition& app) {
    Collector out;
    ScratchFolder scratch;
    if (app.loadSampleData) {
        // The sample records go in as the program adds them; the walk below then reads them from a
        // folder opened only for reading, so that no action it runs can change them.
        AppController writer(app, DocumentFolder(app.id, scratch.path()));
        writer.start();
        writer.addSampleData();
    }
    AppController c(app, DocumentFolder(app.id, scratch.path()));
    c.startReadOnly();
    c.setAskForValues([&out](ScreenContext*, AppController&, const std::string& title,
                             const std::vector<FieldDef>& fields, const std::string& submitLabel,
                             const RecordMap&) -> std::optional<RecordMap> {
        out.add(title);
        for (const FieldDef& f : fields)
            out.addField(f);
        out.add(submitLabel);
        return std::nullopt;
    });

    out.add(app.description);
    for (const TableDef& table : app.tables) {
        out.add(table.pluralLabel);
        out.add(table.singularLabel);
        // The forms a label takes inside a sentence ("New {what}").
        out.add(lowerText(table.pluralLabel));
        out.add(lowerText(table.singularLabel));
        // The nouns of a count, used inside sentences only ("Imported {n} {what}.").
        for (std::size_t n : {std::size_t{1}, std::size_t{2}})
            out.add(lowerText(countLabel(table, n)));
        for (const FieldDef& f : table.fields)
            out.addField(f);
        if (table.badge)
            for (const Record& r : c.store().table(table.key))
                if (auto badge = table.badge(r, c.store())) out.add(badge->text);
        for (const DetailFigure& figure : table.figures)
            out.add(figure.label);
        const Record any = sampleRecord(c, table, [](const Record&) { return true; });
        for (const DetailTable& detail : table.detailTables) {
            out.add(detail.title);
            if (detail.build) out.addTable(detail.build(any, c.store()));
        }
        for (const RecordAction& action : table.actions) {
            out.add(action.label);
            if (!action.run) continue;
            const Record record = sampleRecord(
                c, table, [&](const Record& r) { return !action.visibleWhen || action.visibleWhen(r, c.store()); });
            RecordActionContext context{nullptr, c, record};
            try {
                action.run(context);
            } catch (const std::exception&) {
                // An action that goes on to write is refused by the read-only folder; its form,
                // if it has one, was asked for before.
            }
        }
        for (const RecordDocument& document : table.documents)
            out.add(document.label);
    }
    for (const DashboardCard& card : app.dashboardCards)
        out.add(card.label);
    for (const DashboardList& list : app.dashboardLists) {
        out.add(list.title);
        out.add(list.emptyText);
    }
    for (const ReportDef& report : app.reports) {
        out.add(report.title);
        out.add(report.description);
        if (report.batch) {
            out.add(report.batch->printLabel);
            out.add(report.batch->saveLabel);
        }
        if (report.build) out.addTable(report.build(c.store()));
    }
    for (const AppAction& action : app.appActions)
        out.add(action.label);
    return out.take();
}

} // namespace tallivant::tools
