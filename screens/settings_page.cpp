/*
 * Shows the stored settings as a form and writes them back through the controller, with the closed
 * periods, backup, sample data and sync below. fill() copies the store into the widgets and
 * remembers both the settings and the texts it used. Controller changes arrive in rebuild(), which
 * refills only a page without waiting edits. save() compares the widgets with what fill()
 * remembered, to tell the user's changes from those made elsewhere, and then fills the page again.
 */
#include "settings_page.h"

#include "core/errors.h"
#include "exchange/backup.h"
#include "exchange/csv_export.h"
#include "field_box.h"
#include "file_dialogs.h"
#include "flow_layout.h"
#include "language_picker.h"
#include "question_dialog.h"
#include "sample_data_action.h"
#include "switch_button.h"
#include "sync_section.h"
#include "ui_text.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

// The widest the content may get, in pixels, so that fields and text lines do not stretch across a
// wide window.
constexpr int kColumnWidth = 640;

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("role", "section");
    return label;
}

QLabel* mutedLine(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("role", "muted");
    label->setWordWrap(true);
    return label;
}

QPushButton* outlinedButton(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("kind", "outlined");
    return button;
}

// As amounts are formatted: a stored 2.0 shows decimals as much as 2 does.
bool showsDecimals(const RecordMap& settings) {
    // A value that is not a number counts as off, and so does a number other than 2: a stored 3
    // leaves the switch off.
    const Value& decimals = entry(settings, "decimals");
    return isNumber(decimals) && readNumber(decimals) == 2.0;
}

} // namespace

// The order of m_fields is the order on screen, and each key is the name of the entry in the
// settings. A null hint means no placeholder. The edit pointers stay null until the loop below
// creates the widgets, so nothing may call fill() before that.
SettingsPage::SettingsPage(Navigator& navigator, AppController& controller, QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_fields{{{"business", uiText("Business name"), nullptr, nullptr, {}},
                {"address", uiText("Address"), nullptr, nullptr, {}},
                {"phone", uiText("Phone"), nullptr, nullptr, {}},
                {"currency", uiText("Currency symbol"), uiText("Rs, $, AED, ₹, €"), nullptr, {}},
                {"footer",
                 uiText("Note at the bottom of documents"),
                 uiText("Thank you for your business."),
                 nullptr,
                 {}}}} {
    setObjectName("settingsPage");
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setObjectName("scrollBody");
    auto* outerRow = new QHBoxLayout(body);
    outerRow->setContentsMargins(20, 20, 20, 20);
    auto* content = new QWidget;
    content->setMaximumWidth(kColumnWidth);
    // The content grows to its maximum width and the empty stretch after it takes what is left,
    // which keeps the column at the leading edge.
    outerRow->addWidget(content, 1);
    outerRow->addStretch(0);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(heading(shown(m_c, "Language")));
    QComboBox* language = nullptr;
    if (l10n::Localization* localization = navigator.localization()) {
        language = languageDropDown(*localization);
    } else {
        // Shown on its own, outside a window that can switch languages.
        language = new QComboBox;
        language->setObjectName("language");
        language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    }
    column->addWidget(language);
    column->addWidget(mutedLine(
        shown(m_c, "Printed documents stay in English so they can be read by customers and banks everywhere.")));
    column->addSpacing(12);

    column->addWidget(heading(shown(m_c, "Business details")));
    column->addWidget(mutedLine(shown(m_c, "Printed at the top of receipts, statements and reports.")));
    for (TextField& field : m_fields) {
        field.edit = new QLineEdit;
        field.edit->setObjectName(QString::fromLatin1(field.key));
        if (field.hint) field.edit->setPlaceholderText(shown(m_c, field.hint));
        // textEdited comes from the user's typing but not from setText(), so filling the form does
        // not mark it as edited.
        connect(field.edit, &QLineEdit::textEdited, this, [this] { m_edited = true; });
        column->addWidget(new FieldBox(shown(m_c, field.label), field.edit));
    }

    auto* decimalsRow = new QHBoxLayout;
    decimalsRow->addWidget(new QLabel(shown(m_c, "Show 2 decimal places")), 1);
    m_decimals = new Switch;
    m_decimals->setObjectName("decimals");
    // The visible text is a separate label, so the switch needs the name itself for screen
    // readers.
    m_decimals->setAccessibleName(shown(m_c, "Show 2 decimal places"));
    connect(m_decimals, &Switch::clicked, this, [this] { m_edited = true; });
    decimalsRow->addWidget(m_decimals);
    column->addLayout(decimalsRow);

    auto* saveButton = new QPushButton(shown(m_c, "Save"));
    saveButton->setObjectName("save");
    saveButton->setProperty("kind", "filled");
    connect(saveButton, &QPushButton::clicked, this, &SettingsPage::save);
    auto* saveKeys = new QShortcut(QKeySequence::Save, this);
    // The save keys work while the focus is on this page or on one of its children, not from
    // elsewhere in the window.
    saveKeys->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKeys, &QShortcut::activated, this, &SettingsPage::save);
    column->addWidget(saveButton, 0, Qt::AlignLeft);
    column->addSpacing(12);

    // Without closed periods in the definition the whole section is left out. m_closed then stays
    // null, which fillClosed() takes as nothing to do.
    if (const auto& closed = m_c.definition().closedPeriods) {
        column->addWidget(heading(shown(m_c, closed->heading)));
        m_closed = new QWidget;
        m_closed->setObjectName("closedPeriods");
        // Giving the parent to the constructor installs the layout on m_closed, which owns it;
        // fillClosed() reaches it again through layout().
        new QVBoxLayout(m_closed);
        m_closed->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_closed);
        fillClosed();
        column->addSpacing(12);
    }

    column->addWidget(heading(shown(m_c, "Your data")));
    column->addWidget(
        mutedLine(shown(m_c, "Everything stays on this device. Make a backup regularly and keep it somewhere safe.")));
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 10, 10);
    QPushButton* backup = outlinedButton(shown(m_c, "Save backup"), "saveBackup");
    QPushButton* restore = outlinedButton(shown(m_c, "Restore backup"), "restoreBackup");
    QPushButton* sample = outlinedButton(shown(m_c, "Add sample data"), "addSampleData");
    connect(backup, &QPushButton::clicked, this, &SettingsPage::saveBackup);
    connect(restore, &QPushButton::clicked, this, &SettingsPage::restoreBackup);
    connect(sample, &QPushButton::clicked, this, &SettingsPage::addSampleData);
    flow->addWidget(backup);
    flow->addWidget(restore);
    flow->addWidget(sample);
    column->addWidget(buttons);
    column->addSpacing(12);

    column->addWidget(new SyncSection(navigator, m_c));
    column->addStretch();

    scroll->setWidget(body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Every widget exists by now, m_decimals included. Filling before the listener is registered
    // means that rebuild() starts from a complete form and a valid m_filledFrom.
    fill();
    // The page may stay open while a restore or a sync replaces the settings.
    m_subscription = m_c.addListener([this] { rebuild(); });
}

QString SettingsPage::title() const {
    return shown(m_c, "Settings");
}

void SettingsPage::fill() {
    const RecordMap& settings = m_c.store().settings();
    for (TextField& field : m_fields) {
        const Value* stored = settings.find(field.key);
        // An absent entry shows as an empty field, except the currency, which shows the symbol
        // that amounts are formatted with now. A currency stored as an empty text stays empty,
        // because only a missing entry takes this fallback.
        std::string text = stored ? valueText(*stored) : std::string();
        if (!stored && std::string_view(field.key) == "currency") text = m_c.moneyFormat().symbol;
        field.filledWith = qs(text);
        field.edit->setText(field.filledWith);
    }
    m_decimals->setChecked(showsDecimals(settings));
    // This has to be a copy: `settings` refers to the store itself and would change along with it,
    // leaving save() and rebuild() nothing to compare with.
    m_filledFrom = settings;
    // Cleared last, so that whatever the setters above triggered does not count as an edit.
    m_edited = false;
}

void SettingsPage::rebuild() {
    // Waiting edits win: neither the texts nor m_filledFrom is touched, so save() can still see
    // what changed in the meantime. The comparison also spares the fields when the controller
    // reports a change that left the settings alone, as setting the text again would move the
    // cursor. The closed periods hold nothing typed and are brought up to date either way.
    if (!m_edited && !(m_c.store().settings() == m_filledFrom)) fill();
    fillClosed();
}

void SettingsPage::fillClosed() {
    const auto& closed = m_c.definition().closedPeriods;
    if (!m_closed || !closed) return;
    const auto periods = closed->list(m_c.store());
    // An unset m_closedShown differs from an empty list. On the first call without any periods the
    // function therefore goes on and adds the line for the empty list, while later calls with the
    // same list stop here and keep the buttons.
    if (m_closedShown && *m_closedShown == periods) return;
    m_closedShown = periods;
    QLayout* rows = m_closed->layout();
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (periods.empty()) {
        rows->addWidget(mutedLine(shown(m_c, closed->emptyText)));
        return;
    }
    // Months and dates inside right-to-left text keep their own order.
    auto isolated = [](const ShownText& t) {
        TextValues values;
        for (const auto& [key, value] : t.values)
            values.emplace_back(key, ss(isolatedValue(qs(value))));
        return values;
    };
    for (const auto& [id, text] : periods) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(shown(m_c, text.text, isolated(text))), 1);
        QPushButton* reopen = outlinedButton(shown(m_c, closed->reopenLabel), ("reopen-" + id).c_str());
        // `periods` is gone when this function returns, so the click handler keeps its own copies
        // of the id and the finished question.
        const std::string periodId = id;
        const QString question = shown(m_c,
                                       "Reopen {period}? Its records can be changed again and its reports are "
                                       "computed afresh from them.",
                                       {{"period", ss(shown(m_c, text.text, isolated(text)))}});
        connect(reopen, &QPushButton::clicked, this, [this, periodId, question] {
            const auto& def = m_c.definition().closedPeriods;
            if (!fileDialogs().ask(this, shown(m_c, def->reopenLabel), question)) return;
            try {
                // The handler removes no row itself. Rows are only remade by fillClosed(), when
                // rebuild() finds a different list.
                def->reopen(m_c, periodId);
            } catch (const std::exception& e) {
                navigator().showMessage(shownError(m_c, e));
            }
        });
        line->addWidget(reopen);
        rows->addWidget(row);
    }
}

bool SettingsPage::canClose() {
    // The question is asked only when edits are waiting; a page without them closes at once.
    return !m_edited || askToDiscard(m_c, this);
}

void SettingsPage::save() {
    // A field left as it was filled does not overwrite a value that changed elsewhere meanwhile.
    auto changedElsewhere = [&](const char* key) {
        // Compares the entry as stored now with the one the form was filled from, whatever the
        // field itself shows.
        return !(entry(m_c.store().settings(), key) == entry(m_filledFrom, key));
    };
    // Starting from the settings as they are now keeps the entries this page does not show.
    RecordMap settings = m_c.store().settings();
    for (TextField& field : m_fields) {
        // Suppose the phone was filled as 100 and a sync has since stored 200. If the user changed
        // only the address, the phone still equals filledWith and is skipped, so 200 stays. Had
        // the user typed 150, the texts would differ and 150 would be stored.
        if (field.edit->text() == field.filledWith && changedElsewhere(field.key)) continue;
        // Spaces around the text are dropped. An emptied field is stored as an empty text; its
        // entry is not removed.
        settings.set(field.key, std::string(trim(ss(field.edit->text()))));
    }
    // "decimals" is written only when the switch was flipped here, so an absent entry stays absent.
    if (m_decimals->isChecked() != showsDecimals(m_filledFrom))
        settings.set("decimals", std::int64_t{m_decimals->isChecked() ? 2 : 0});
    // A failed save returns before fill(), so the typed texts and m_edited remain and the user can
    // try again.
    try {
        m_c.saveSettings(settings);
    } catch (const std::exception& e) {
        navigator().showMessage(shownError(m_c, e));
        return;
    }
    // Everything the page held is stored now; showing the stored settings again brings in what
    // changed elsewhere while the user typed, so that the next Save cannot put a stale text back.
    fill();
    navigator().showMessage(shown(m_c, "Saved."));
}

void SettingsPage::saveBackup() {
    const std::string name = backupFileName(m_c.definition(), m_c.store().today());
    const std::optional<QString> path = fileDialogs().saveFile(this, shown(m_c, "Save backup"), qs(name));
    // No path means that the dialog was cancelled, which needs no message.
    if (!path) return;
    const QString file = QFileInfo(*path).fileName();
    try {
        // The backup is built as an argument, so it is complete in memory before saveChosenFile()
        // starts, and a failure to build it is reported by the same handler as a failed write. A
        // false result ends the action without the message that it was saved.
        if (!saveChosenFile(this, shown(m_c, "Save backup"),
                            shown(m_c, "{file} is read-only. Replace it anyway?", {{"file", ss(file)}}), *path,
                            buildBackup(m_c.store())))
            return;
    } catch (const std::exception& e) {
        // A stick pulled out mid-write must not look like a saved backup.
        navigator().showMessage(shown(m_c, "The backup was not saved to {file}: {problem}",
                                      {{"file", ss(file)}, {"problem", shownMessage(e, m_c.translator())}}));
        return;
    }
    navigator().showMessage(shown(m_c, "Backup saved to {file}.", {{"file", ss(file)}}));
}

void SettingsPage::restoreBackup() {
    const std::optional<QString> path =
        fileDialogs().openFile(this, shown(m_c, "Restore backup"), shown(m_c, "Backups") + QStringLiteral(" (*.json)"));
    if (!path) return;
    try {
        // Edits waiting on this page stay in their fields after a restore, because rebuild()
        // leaves an edited form alone. The message names the file with the replaced data without
        // its folder.
        const std::string kept = restoreBackupFile(m_c, ss(*path));
        navigator().showMessage(shown(m_c, "Backup restored. The data it replaced was kept in {file}.",
                                      {{"file", ss(QFileInfo(qs(kept)).fileName())}}));
    } catch (const std::exception& e) {
        navigator().showMessage(shownError(m_c, e));
    }
}

void SettingsPage::addSampleData() {
    addSampleDataWithUndo(navigator(), m_c, this);
}

} // namespace tallivant::screens
