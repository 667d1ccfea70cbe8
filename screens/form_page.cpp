/*
 * Turns a list of field definitions into a page of editors and carries what is entered to a submit
 * function. The constructor builds the editors and records the state each one shows, which later
 * decides whether leaving needs a question. A submit checks the editors, merges typed and chosen
 * values over the initial ones and calls the submit function, which refuses by throwing. The free
 * functions put this page to use: for editing one record, or as a prompt that waits in a nested
 * event loop. Caller code may outlive a page, so QPointer checks guard what runs after it.
 */
#include "form_page.h"

#include "core/errors.h"
#include "core/form_input.h"
#include "field_editors.h"
#include "flow_layout.h"
#include "left_behind_dialog.h"
#include "notice.h"
#include "question_dialog.h"
#include "ui_text.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

constexpr int kWideWindow = 820;
constexpr int kEditorWidth = 360;
// Two ordinary editors and the gap between them: 2 * 360 + 16 = 736. The narrowest wide window
// leaves 820 - 2 * 20 = 780, so two columns still fit.
constexpr int kMultilineWidth = 736;
constexpr int kMargin = 20;

} // namespace

FormPage::FormPage(Navigator& navigator, AppController& controller, QString title, std::vector<FieldDef> fields,
                   RecordMap initial, Submit submit, const std::string& submitLabel, QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_title(std::move(title))
    , m_fields(std::move(fields))
    , m_initial(std::move(initial))
    , m_submit(std::move(submit))
    , m_submitLabel(shown(m_c, submitLabel)) {
    setObjectName("formPage");

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName("formScroll");
    // The editors narrow to the window; a few pixels of scroll bar must not make the page scroll
    // sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar takes room only when there is something to scroll, so a change of its range also
    // changes the width the editors may use.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FormPage::layOutEditors);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName("formContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);
    m_notice = new Notice(Notice::Kind::error, QString(), content);
    m_notice->setObjectName("notice");
    m_notice->hide();
    column->addWidget(m_notice);
    auto* editors = new QWidget(content);
    auto* flow = new FlowLayout(editors, 16, 16);
    // Reads the members, because the constructor's parameters of the same content have been moved
    // from by now.
    for (const FieldDef& field : m_fields) {
        FieldEditor* editor = makeFieldEditor(m_c, field, entry(m_initial, field.key), editors);
        flow->addWidget(editor);
        // Editors in one row can differ in height, so each is held to the top of its row.
        flow->itemAt(flow->count() - 1)->setAlignment(Qt::AlignTop);
        m_editors.append(editor);
    }
    column->addWidget(editors);
    column->addStretch();
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    layOutEditors();

    for (FieldEditor* e : m_editors) {
        // Taken from the finished editor and not from the initial values, so that a value the
        // editor shows in its own form does not count as a change.
        m_openedWith.append(e->shownState());
        // Enter in a one-line box saves, as in any form; in a multi-line box it starts a new line.
        if (auto* line = qobject_cast<QLineEdit*>(e->input()))
            connect(line, &QLineEdit::returnPressed, this, &FormPage::submit);
    }
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Save), QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* save = new QShortcut(keys, this);
        // Keeps the keys to the page that holds the keyboard focus, so that they do not save a
        // form elsewhere in the window.
        save->setContext(Qt::WidgetWithChildrenShortcut);
        connect(save, &QShortcut::activated, this, &FormPage::submit);
    }
}

void FormPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // The first editor takes the keyboard when the form opens, so typing can start at once.
    if (m_focusedOnce) return;
    // Set on the first showing only: a form that is hidden and shown again leaves the focus where
    // it was.
    m_focusedOnce = true;
    for (FieldEditor* e : m_editors)
        if (e->input() && e->input()->focusPolicy() != Qt::NoFocus) {
            e->input()->setFocus(Qt::OtherFocusReason);
            break;
        }
}

bool FormPage::changed() const {
    // The two lists run in step: the constructor fills both in the same order and nothing adds to
    // them later. An edit that is typed back to its start therefore counts as no change.
    for (qsizetype i = 0; i < m_editors.size(); ++i)
        if (m_editors[i]->shownState() != m_openedWith[i]) return true;
    return false;
}

bool FormPage::canClose() {
    if (m_saving) return false;
    // Once a save has succeeded the editors still differ from how they opened, so m_done has to be
    // tested before changed().
    if (m_done || !changed()) return true;
    return askToDiscard(m_c, this);
}

QList<QWidget*> FormPage::barActions() {
    auto* button = new QPushButton(m_submitLabel);
    button->setObjectName("submit");
    button->setProperty("kind", "filled");
    // The bar can ask for its buttons at any time, so a new button takes its state from the flags
    // instead of starting enabled.
    button->setEnabled(!m_saving && !m_done);
    connect(button, &QPushButton::clicked, this, &FormPage::submit);
    // Held in a QPointer, since the button may be deleted before the page; submit() tests it
    // before use.
    m_submitButton = button;
    return {button};
}

QString FormPage::errorMessage() const {
    // isHidden() tells whether the notice itself was hidden, so a message is reported even while
    // the page is not on the screen.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

FieldEditor* FormPage::editor(const std::string& key) const {
    for (FieldEditor* e : m_editors)
        if (e->field().key == key) return e;
    return nullptr;
}

void FormPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    layOutEditors();
}

// Below 820 pixels an editor takes the whole free width: a 500 pixel window without a scroll bar
// gives 500 - 40 = 460. From 820 on the widths are fixed by field type. No editor gets narrower
// than 120.
void FormPage::layOutEditors() {
    const int window = width();
    // On a narrow window the editors fill the width left beside the vertical scroll bar.
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const int barWidth = bar->maximum() > 0 ? bar->sizeHint().width() : 0;
    for (FieldEditor* e : m_editors) {
        int w = window - 2 * kMargin - barWidth;
        if (window >= kWideWindow) w = e->field().type == FieldType::multiline ? kMultilineWidth : kEditorWidth;
        e->setFixedWidth(std::max(w, 120));
    }
    // The notice spans the editors' rows, not the whole window.
    if (window >= kWideWindow) {
        // Each editor but the last in a row brings a gap of 16, so one gap is added before
        // dividing. A window of 1200 gives (1200 - 40 + 16) / 376 = 3 editors, and the notice may
        // be 3 * 360 + 2 * 16 = 1112 wide.
        const int perRow = std::max(1, (window - 2 * kMargin + 16) / (kEditorWidth + 16));
        m_notice->setMaximumWidth(perRow * kEditorWidth + (perRow - 1) * 16);
    } else {
        m_notice->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void FormPage::showError(const QString& message) {
    m_notice->setText(message);
    // An empty message hides the notice, which is how a successful save clears an earlier error.
    m_notice->setVisible(!message.isEmpty());
}

void FormPage::submit() {
    // A second press while the first save runs, or after it closed the page, must not save again.
    if (m_saving || m_done) return;
    bool valid = true;
    // Goes through all the editors without stopping at the first problem, so that each one gets
    // its message, or loses an old one, in a single pass.
    for (FieldEditor* e : m_editors) {
        std::optional<std::string> problem = e->problem();
        e->setMessage(problem ? shown(m_c, *problem) : QString());
        valid = valid && !problem;
    }
    if (!valid) {
        // The notice at the top names the first thing to mend, and the keyboard goes there.
        for (FieldEditor* e : m_editors) {
            const std::optional<std::string> problem = e->problem();
            if (!problem) continue;
            const std::string label = ss(shown(m_c, e->field().label));
            showError(*problem == uiText("Required")
                          ? shown(m_c, "{field} is required.", {{"field", label}})
                          : shown(m_c, "{field}: {problem}", {{"field", label}, {"problem", ss(e->message())}}));
            m_scroll->ensureWidgetVisible(e);
            if (e->input()) e->input()->setFocus(Qt::OtherFocusReason);
            break;
        }
        return;
    }

    // Text that was typed is kept apart and handed to formValues as text; for such fields this
    // copy still holds the initial value. Values that were chosen go straight in.
    RecordMap working = m_initial;
    std::vector<std::pair<std::string, std::string>> typed;
    for (FieldEditor* e : m_editors) {
        if (std::optional<std::string> text = e->typedText())
            typed.emplace_back(e->field().key, std::move(*text));
        else
            working.set(e->field().key, e->chosenValue());
    }

    // The submit function is the caller's code and can ask questions, during which the page may be
    // deleted. From there on no member may be touched before this pointer is tested.
    QPointer<FormPage> self(this);
    m_saving = true;
    if (m_submitButton) m_submitButton->setEnabled(false);
    try {
        RecordMap values = formValues(m_c.store(), m_fields, working, typed, m_c.translator());
        m_submit(values);
        if (!self) return;
        // Set before closing, so that the page already counts as finished while the navigator
        // takes it away.
        m_done = true;
        showError({});
        navigator().closePage(this);
    } catch (const SubmitCancelled&) {
        // The person closed a question the save asked: the form stays as typed.
    } catch (const UserError& e) {
        if (self) showError(shownError(m_c, e));
    } catch (const std::exception& e) {
        // A failed write: the page stays open with everything as typed, so nothing is lost.
        if (self) showError(shownError(m_c, e));
    }
    if (!self) return;
    // Reached after a refusal as well as after success: a refused form can be submitted again,
    // while m_done keeps the button off after a save.
    m_saving = false;
    if (m_submitButton) m_submitButton->setEnabled(!m_done);
}

FormPage* openRecordForm(Navigator& navigator, AppController& controller, Record record,
                         std::function<void(const Record&)> onSaved) {
    FormPage* page = makeRecordForm(navigator, controller, std::move(record), std::move(onSaved));
    navigator.pushPage(page);
    return page;
}

FormPage* makeRecordForm(Navigator& navigator, AppController& controller, Record record,
                         std::function<void(const Record&)> onSaved) {
    const TableDef& table = tableByKey(controller.definition(), record.table);
    const QString title =
        shownSentence(controller, controller.isNew(record) ? "New {what}" : "Edit {what}", table.singularLabel);
    // The page's own copy keeps a number drawn by a refused save for the next try.
    auto working = std::make_shared<Record>(std::move(record));
    auto* page = new FormPage(
        navigator, controller, title, table.fields, working->values,
        [&controller, working, onSaved = std::move(onSaved)](const RecordMap& values) {
            // Works on a copy, so that a refused save leaves the values of the shared record as
            // they were, apart from the number.
            Record attempt = *working;
            attempt.values.merge(values);
            // An approved leave that is cancelled asks whether its days go too.
            const std::optional<bool> removeLeftBehind = askAboutLeftBehind(controller, attempt, false, nullptr);
            // Thrown before anything is written; submit() catches it and shows no message.
            if (!removeLeftBehind) throw SubmitCancelled{};
            try {
                Record saved = controller.saveRecord(attempt, *removeLeftBehind);
                *working = saved;
                if (onSaved) onSaved(saved);
            } catch (...) {
                working->values.set("number", attempt.get("number"));
                // Without a number in the attempt, the line above would leave an empty entry
                // behind, so the key is taken out again.
                if (isNone(working->get("number"))) working->values.erase("number");
                throw;
            }
        },
        "Save");
    return page;
}

void PageScreen::showMessage(const std::string& text) {
    m_navigator.showMessage(qs(m_c.translate(text)));
}

bool PageScreen::isShown() const {
    // True as long as the page object exists, even if another page covers it.
    return !m_page.isNull();
}

void runPageAction(Navigator& navigator, AppController& controller, QWidget* page, bool& running,
                   const std::function<void(ScreenContext&)>& action) {
    if (running) return;
    PageScreen screen(navigator, controller, page);
    const QPointer<QWidget> alive(page);
    running = true;
    try {
        action(screen);
    } catch (const std::exception& e) {
        if (alive) navigator.showMessage(shownError(controller, e));
    }
    // The flag belongs to the page, so it must not be written once the action has led to the
    // page's deletion.
    if (alive) running = false;
}

std::optional<RecordMap> askInForm(Navigator& navigator, AppController& controller, const std::string& title,
                                   const std::vector<FieldDef>& fields, const std::string& submitLabel,
                                   const RecordMap& initial) {
    // Shared with the page's submit function. It stays empty when the page closes without a
    // submit, and that is what the caller then gets.
    auto result = std::make_shared<std::optional<RecordMap>>();
    QPointer<FormPage> page = new FormPage(
        navigator, controller, shown(controller, title), fields, initial,
        [result](const RecordMap& values) { *result = values; }, submitLabel);
    QEventLoop loop;
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    navigator.pushPage(page);
    // If the page is already gone, its destroyed signal has been sent, and a loop started now
    // would have nothing to end it.
    if (page) loop.exec();
    return *result;
}

void installFormPrompt(AppController& controller, Navigator& navigator) {
    controller.setAskForValues([&navigator](ScreenContext* screen, AppController& c, const std::string& title,
                                            const std::vector<FieldDef>& fields, const std::string& submitLabel,
                                            const RecordMap& initial) {
        // Null for a missing screen or one of another kind; the prompt then opens on the navigator
        // given at installation, which must outlive this hook.
        auto* page = dynamic_cast<PageScreen*>(screen);
        return askInForm(page ? page->navigator() : navigator, c, title, fields, submitLabel, initial);
    });
}

} // namespace tallivant::screens
