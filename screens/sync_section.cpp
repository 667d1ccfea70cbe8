#include "sync_section.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/json.h"
#include "core/schema.h"
#include "core/sync_merge.h"
#include "dialogs.h"
#include "flow_layout.h"
#include "icons.h"
#include "sync/sync_status.h"
#include "ui_text.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

QPushButton* button(const QString& text, const char* name, bool filled) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("kind", filled ? "filled" : "outlined");
    if (filled) {
        b->setIcon(icon(QStringLiteral("sync"), Role::onPrimary, 20));
        b->setIconSize(QSize(20, 20));
    }
    return b;
}

QLabel* plainLabel(const QString& text, const char* name, const char* role) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // the service's own error text is shown as it came
    label->setWordWrap(true);
    if (role) label->setProperty("role", role);
    return label;
}

// A JSON value as a person reads it: numbers grouped, texts as they are.
std::string readable(const Json* value) {
    if (!value || std::holds_alternative<std::monostate>(value->data)) return "—";
    if (const auto* i = std::get_if<std::int64_t>(&value->data)) return formatPlainNumber(static_cast<double>(*i));
    if (const auto* d = std::get_if<double>(&value->data)) return formatPlainNumber(*d);
    if (const auto* b = std::get_if<bool>(&value->data)) return *b ? "✓" : "—";
    if (value->isString()) return std::get<std::string>(value->data);
    return encodeJson(*value);
}

// "Mehreen Qazi's salary: 85,000 on this device, 90,000 from another device — kept 90,000": the
// record by its title, and the first field in which the two versions differ.
std::string conflictLine(const AppController& c, const SyncConflict& conflict) {
    const std::string deleted = c.translate("deleted");
    const std::size_t slash = conflict.key.find('/');
    const TableDef* table =
        slash == std::string::npos ? nullptr : findTable(c.definition(), conflict.key.substr(0, slash));
    std::optional<Json> mine = conflict.mine ? parseJson(*conflict.mine) : std::nullopt;
    std::optional<Json> theirs = conflict.theirs ? parseJson(*conflict.theirs) : std::nullopt;
    const Json* either = theirs && theirs->isObject() ? &*theirs : (mine && mine->isObject() ? &*mine : nullptr);
    std::string record =
        table ? c.translate(table->singularLabel) + " " + conflict.key.substr(slash + 1) : c.translate("Settings");
    if (table && either)
        if (const Json* title = either->member(table->titleField); title && title->isString())
            record = std::get<std::string>(title->data);
    std::string field = table ? c.translate("record") : c.translate("Settings");
    std::string mineText = conflict.mine ? "" : deleted, theirsText = conflict.theirs ? "" : deleted;
    if (table && mine && theirs && mine->isObject() && theirs->isObject()) {
        for (const FieldDef& f : table->fields) {
            const Json* a = mine->member(f.key);
            const Json* b = theirs->member(f.key);
            if ((a ? encodeJson(*a) : "") == (b ? encodeJson(*b) : "")) continue;
            field = lowerText(c.translate(f.label));
            mineText = readable(a);
            theirsText = readable(b);
            break;
        }
    }
    if (mineText.empty()) mineText = c.translate("changed");
    if (theirsText.empty()) theirsText = c.translate("changed");
    return c.translate("{record}'s {field}: {mine} on this device, {theirs} from another device — kept {kept}",
                       {{"record", record},
                        {"field", field},
                        {"mine", mineText},
                        {"theirs", theirsText},
                        {"kept", conflict.keptMine ? mineText : theirsText}});
}

// "EMP-0007 Farida Okonjo is now EMP-0008: another device had given out the same number."
std::string renumberedLine(const AppController& c, const SyncConflict& notice) {
    const std::size_t slash = notice.key.find('/');
    const std::string table = notice.key.substr(0, slash);
    const Record* record = slash == std::string::npos ? nullptr : c.store().find(table, notice.key.substr(slash + 1));
    std::string name;
    if (record)
        name = c.recordTitle(record);
    else if (const TableDef* def = findTable(c.definition(), table))
        name = c.translate(def->singularLabel);
    return c.translate("{old} {name} is now {new}: another device had given out the same number.",
                       {{"old", notice.from}, {"name", name}, {"new", notice.to}});
}

// "2 attendance, 1 advance", joined the way the language joins a list.
std::string recordCounts(const AppController& c, const OrphanGroup& group) {
    std::vector<std::pair<std::string, int>> counts; // table and how many, in group order
    for (const auto& [table, id] : group.records) {
        if (counts.empty() || counts.back().first != table) counts.emplace_back(table, 0);
        ++counts.back().second;
    }
    std::string list;
    for (const auto& [table, n] : counts) {
        const TableDef& def = tableByKey(c.definition(), table);
        const std::string& label = countLabel(def, static_cast<std::size_t>(n));
        std::string item = c.translate("{n} {what}", {{"n", std::to_string(n)}, {"what", what(c, label)}});
        list = list.empty() ? item : c.translate("{list}, {item}", {{"list", list}, {"item", item}});
    }
    return list;
}

} // namespace

SyncSection::SyncSection(Navigator& navigator, AppController& controller, QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_c(controller) {
    setObjectName("syncSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
    // A run starts and ends without anything on this page being touched.
    m_subscription = m_c.addListener([this] { rebuild(); });
}

void SyncSection::rebuild() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(plainLabel(shown(m_c, "Sync between your devices"), "syncHeading", "section"));
    column->addWidget(
        plainLabel(shown(m_c, "Keep this business's records the same in your browser, on your Windows PC and on "
                              "your Android phone. Records are encrypted on the device before they are "
                              "sent."),
                   "syncText", "muted"));

    // While the worker has the engine (a run, turning on) only the coordinator's flags may be read.
    const bool busy = m_c.syncCoordinator().busy();
    sync::SyncStatus status;
    status.on = m_c.isSyncOn();
    status.syncing = busy;
    if (SyncEngine* engine = busy ? nullptr : m_c.syncEngine()) {
        status.error = engine->syncErrorText();
        if (std::optional<std::int64_t> last = engine->lastSyncTime()) status.lastSynced = sync::localMoment(*last);
    }
    const std::optional<std::string> line = sync::syncStatusText(status, m_c.clock().today(), m_c.translator());

    if (status.on) {
        column->addWidget(plainLabel(qs(line.value_or("")), "syncStatus", nullptr));
        auto* row = new QWidget;
        auto* flow = new FlowLayout(row, 10, 10);
        QPushButton* now = button(shown(m_c, "Sync now"), "syncNow", true);
        now->setEnabled(!busy);
        QPushButton* off = button(shown(m_c, "Turn off on this device"), "turnSyncOff", false);
        QPushButton* fresh = button(shown(m_c, "Forgot the password? Set a new one"), "newSyncPassword", false);
        connect(now, &QPushButton::clicked, this, &SyncSection::syncNow);
        connect(off, &QPushButton::clicked, this, &SyncSection::turnOff);
        connect(fresh, &QPushButton::clicked, this, [this] { turnOn(SyncPasswordDialog::Mode::newPassword); });
        flow->addWidget(now);
        flow->addWidget(off);
        flow->addWidget(fresh);
        column->addWidget(row);
    } else {
        if (line) {
            // What turned sync off, in the error colour at the size of the text above it.
            QLabel* error = plainLabel(qs(*line), "syncError", "error");
            error->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; }"));
            column->addWidget(error);
        }
        QPushButton* on = button(shown(m_c, "Turn on sync"), "turnSyncOn", true);
        // Turning on is under way: a second press must not start another.
        on->setEnabled(!busy);
        connect(on, &QPushButton::clicked, this, [this] { turnOn(SyncPasswordDialog::Mode::turnOn); });
        column->addWidget(on, 0, Qt::AlignLeft);
        if (busy) {
            QProgressBar* progress = progressLine();
            progress->setObjectName("syncProgress");
            progress->setMaximumWidth(on->sizeHint().width());
            column->addWidget(progress);
        }
    }

    // What two devices that worked apart left to settle. Records whose parent is gone are read from
    // the store, so they show with sync off as well; the engine's list only while it is free.
    addConflicts(column, status.on && !busy ? m_c.syncEngine() : nullptr);

    if (m_body) {
        // It may hold the button being pressed: it goes once the press is over.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
}

void SyncSection::turnOn(SyncPasswordDialog::Mode mode) {
    QPointer<SyncSection> self(this);
    // The dialog hangs on the window: the page may be replaced (a theme change) while it is open.
    std::optional<SyncEnableArgs> args = SyncPasswordDialog::ask(m_c, mode, window());
    if (!self || !args) return;
    start(*args);
}

void SyncSection::start(const SyncEnableArgs& args) {
    try {
        m_c.turnSyncOn(args);
    } catch (const SyncError& e) {
        m_navigator.showMessage(shownError(m_c, e));
        return;
    }
    // The notice waits for the first run, which can outlast this page; it goes to the window for as
    // long as that is there.
    QObject* anchor = dynamic_cast<QObject*>(&m_navigator);
    QPointer<QObject> alive(anchor ? anchor : this);
    Navigator* navigator = &m_navigator;
    AppController* c = &m_c;
    m_c.syncCoordinator().whenIdle([alive, navigator, c] {
        if (!alive) return;
        std::optional<std::string> failure = c->syncCoordinator().lastSyncError();
        // A run that ended in an unexpected error says so in the engine's state.
        if (!failure && c->isSyncOn())
            if (SyncEngine* engine = c->syncEngine()) failure = engine->syncErrorText();
        if (failure)
            navigator->showMessage(shown(*c, *failure));
        else if (c->isSyncOn())
            navigator->showMessage(shown(*c, "Sync is on."));
    });
}

void SyncSection::addConflicts(QVBoxLayout* column, SyncEngine* engine) {
    const std::vector<SyncConflict> conflicts = engine ? engine->conflicts() : std::vector<SyncConflict>();
    const std::vector<OrphanGroup> orphans = findOrphans(m_c.store());
    if (conflicts.empty() && orphans.empty()) return;
    column->addWidget(plainLabel(shown(m_c, "Changed on two devices"), "syncConflictsHeading", "section"));
    for (const SyncConflict& conflict : conflicts) {
        auto* row = new QWidget;
        row->setObjectName("syncConflict");
        auto* flow = new FlowLayout(row, 10, 6);
        const bool renumbered = conflict.kind == SyncConflict::Kind::renumbered;
        flow->addWidget(plainLabel(qs(renumbered ? renumberedLine(m_c, conflict) : conflictLine(m_c, conflict)),
                                   "syncConflictText", nullptr));
        if (!renumbered && !conflict.keptMine) {
            QPushButton* mine = button(shown(m_c, "Use this device's version"), "useMine", false);
            connect(mine, &QPushButton::clicked, this, [this, conflict] { useMine(conflict); });
            flow->addWidget(mine);
        }
        QPushButton* close = button(shown(m_c, "Close"), "closeConflict", false);
        close->setProperty("kind", "text");
        const std::string key = conflict.key;
        connect(close, &QPushButton::clicked, this, [this, key] {
            if (SyncEngine* e = m_c.syncCoordinator().busy() ? nullptr : m_c.syncEngine()) e->forgetConflict(key);
            rebuild();
        });
        flow->addWidget(close);
        column->addWidget(row);
    }
    for (const OrphanGroup& group : orphans) {
        // "2 attendance records, 1 advance: their employee no longer exists. …", then where they can go
        // and the way out.
        auto* row = new QWidget;
        row->setObjectName("syncOrphans");
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(6);
        const TableDef& parent = tableByKey(m_c.definition(), group.parentTable);
        rowColumn->addWidget(
            plainLabel(shown(m_c,
                             "{list}: their {what} no longer exists. They count nowhere until you "
                             "move them or delete them.",
                             {{"list", recordCounts(m_c, group)}, {"what", what(m_c, parent.singularLabel)}}),
                       "syncOrphansText", nullptr));
        auto* actions = new QWidget;
        auto* flow = new FlowLayout(actions, 10, 6);
        auto* target = new QComboBox;
        target->setObjectName("orphanTarget");
        target->addItem(shown(m_c, "Move them to…"));
        for (const Record& r : m_c.store().table(group.parentTable))
            target->addItem(qs(m_c.recordTitle(&r)), qs(r.id));
        QPushButton* move = button(shown(m_c, "Move"), "moveOrphans", false);
        move->setEnabled(false);
        connect(target, &QComboBox::currentIndexChanged, move, [move](int index) { move->setEnabled(index > 0); });
        connect(move, &QPushButton::clicked, this,
                [this, group, target] { moveOrphanGroup(group, ss(target->currentData().toString())); });
        QPushButton* remove = button(shown(m_c, "Delete them"), "deleteOrphans", false);
        connect(remove, &QPushButton::clicked, this, [this, group] { deleteOrphanGroup(group); });
        flow->addWidget(target);
        flow->addWidget(move);
        flow->addWidget(remove);
        rowColumn->addWidget(actions);
        column->addWidget(row);
    }
}

void SyncSection::moveOrphanGroup(const OrphanGroup& group, const std::string& parentId) {
    try {
        moveOrphans(m_c, group, parentId); // the change notifies, and the list is built again
    } catch (const UserError& e) {
        // A clash such as a day already marked for the one chosen: nothing moved.
        m_navigator.showMessage(shownError(m_c, e));
    }
}

void SyncSection::deleteOrphanGroup(const OrphanGroup& group) {
    QDialog dialog(window());
    dialog.setObjectName("deleteOrphansDialog");
    const QString question = shown(m_c, "Delete {list}? This cannot be undone.", {{"list", recordCounts(m_c, group)}});
    dialog.setWindowTitle(shown(m_c, "Delete"));
    dialog.setMinimumWidth(400);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(plainLabel(question, "question", "title"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(shown(m_c, "Cancel"));
    cancel->setObjectName("cancel");
    cancel->setProperty("kind", "text");
    auto* remove = new QPushButton(shown(m_c, "Delete"));
    remove->setObjectName("delete");
    remove->setProperty("kind", "filled");
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(remove, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    QPointer<SyncSection> self(this);
    if (runDialog(dialog) != QDialog::Accepted || !self) return;
    try {
        deleteOrphans(m_c, group);
    } catch (const UserError& e) {
        m_navigator.showMessage(shownError(m_c, e));
    }
}

void SyncSection::useMine(const SyncConflict& conflict) {
    if (m_c.syncCoordinator().busy()) return;
    // Put back as a change made here: the next run sends it with a revision above the other one.
    m_c.syncStore().applyRemote(conflict.key, conflict.mine);
    m_c.persist();
    if (SyncEngine* engine = m_c.syncEngine()) engine->forgetConflict(conflict.key);
    rebuild();
}

void SyncSection::syncNow() {
    m_c.syncNow();
}

void SyncSection::turnOff() {
    try {
        m_c.turnSyncOff();
    } catch (const SyncError& e) {
        m_navigator.showMessage(shownError(m_c, e));
    }
}

} // namespace tallivant::screens
