#include "form_page.h"

#include "core/errors.h"
#include "core/form_input.h"
#include "field_editors.h"
#include "flow_layout.h"
#include "look.h"
#include "ui_text.h"

#include <QAction>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

constexpr int kWideWindow = 820;
constexpr int kEditorWidth = 360;
constexpr int kMultilineWidth = 736;
constexpr int kMargin = 20;

// The error notice at the top of the form: an error sign and the message, on the danger colour.
QLabel* makeNotice(QWidget* parent) {
    auto* notice = new QLabel(parent);
    notice->setObjectName("notice");
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    notice->setProperty("status", "danger");
    const QColor danger = look::danger(notice->palette());
    notice->setStyleSheet(QStringLiteral("QLabel#notice { border-radius: 10px; padding: 12px; "
                                         "background: rgba(%1,%2,%3,20); border: 1px solid rgba(%1,%2,%3,102); }")
                              .arg(danger.red())
                              .arg(danger.green())
                              .arg(danger.blue()));
    notice->hide();
    return notice;
}

} // namespace

FormPage::FormPage(Navigator& navigator, AppController& controller, QString title, std::vector<FieldDef> fields,
                   RecordMap initial, Submit submit, const std::string& submitLabel, QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_title(std::move(title))
    , m_fields(std::move(fields))
    , m_initial(std::move(initial))
    , m_submit(std::move(submit)) {
    setObjectName("formPage");
    m_submitAction = new QAction(shown(m_c, submitLabel), this);
    m_submitAction->setObjectName("submit");
    m_submitAction->setProperty("filled", true);
    connect(m_submitAction, &QAction::triggered, this, &FormPage::submit);
    addAction(m_submitAction);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("formScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName("formContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);
    m_notice = makeNotice(content);
    column->addWidget(m_notice);
    auto* editors = new QWidget(content);
    auto* flow = new FlowLayout(editors, 16, 16);
    for (const FieldDef& field : m_fields) {
        FieldEditor* editor = makeFieldEditor(m_c, field, entry(m_initial, field.key), editors);
        flow->addWidget(editor);
        m_editors.append(editor);
    }
    column->addWidget(editors);
    column->addStretch();
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    layOutEditors();
}

QString FormPage::errorMessage() const {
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

void FormPage::layOutEditors() {
    const int window = width();
    for (FieldEditor* e : m_editors) {
        int w = window - 2 * kMargin;
        if (window >= kWideWindow) w = e->field().type == FieldType::multiline ? kMultilineWidth : kEditorWidth;
        e->setFixedWidth(std::max(w, 120));
    }
    // The notice spans the editors' rows, not the whole window.
    if (window >= kWideWindow) {
        const int perRow = std::max(1, (window - 2 * kMargin + 16) / (kEditorWidth + 16));
        m_notice->setMaximumWidth(perRow * kEditorWidth + (perRow - 1) * 16);
    } else {
        m_notice->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void FormPage::showError(const QString& message) {
    m_notice->setText(message);
    m_notice->setVisible(!message.isEmpty());
}

void FormPage::submit() {
    // A second press while the first save runs, or after it closed the page, must not save again.
    if (m_saving || m_done) return;
    bool valid = true;
    for (FieldEditor* e : m_editors) {
        std::optional<std::string> problem = e->problem();
        e->setMessage(problem ? shown(m_c, *problem) : QString());
        valid = valid && !problem;
    }
    if (!valid) return;

    RecordMap working = m_initial;
    std::vector<std::pair<std::string, std::string>> typed;
    for (FieldEditor* e : m_editors) {
        if (std::optional<std::string> text = e->typedText())
            typed.emplace_back(e->field().key, std::move(*text));
        else
            working.set(e->field().key, e->chosenValue());
    }

    QPointer<FormPage> self(this);
    m_saving = true;
    m_submitAction->setEnabled(false);
    try {
        RecordMap values = formValues(m_c.store(), m_fields, working, typed, m_c.translator());
        m_submit(values);
        if (!self) return;
        m_done = true;
        showError({});
        navigator().closePage(this);
    } catch (const UserError& e) {
        if (self) showError(shown(m_c, e.what()));
    } catch (const std::exception& e) {
        // A failed write: the page stays open with everything as typed, so nothing is lost.
        if (self) showError(shown(m_c, e.what()));
    }
    if (!self) return;
    m_saving = false;
    m_submitAction->setEnabled(!m_done);
}

FormPage* openRecordForm(Navigator& navigator, AppController& controller, Record record,
                         std::function<void(const Record&)> onSaved) {
    const TableDef& table = tableByKey(controller.definition(), record.table);
    const QString title = shown(controller, controller.isNew(record) ? "New {what}" : "Edit {what}",
                                {{"what", what(controller, table.singularLabel)}});
    // The page's own copy keeps a number drawn by a refused save for the next try.
    auto working = std::make_shared<Record>(std::move(record));
    auto* page = new FormPage(
        navigator, controller, title, table.fields, working->values,
        [&controller, working, onSaved = std::move(onSaved)](const RecordMap& values) {
            Record attempt = *working;
            attempt.values.merge(values);
            try {
                Record saved = controller.saveRecord(attempt);
                *working = saved;
                if (onSaved) onSaved(saved);
            } catch (...) {
                working->values.set("number", attempt.get("number"));
                if (isNone(working->get("number"))) working->values.erase("number");
                throw;
            }
        },
        "Save");
    navigator.pushPage(page);
    return page;
}

void PageScreen::showMessage(const std::string& text) {
    m_navigator.showMessage(qs(m_c.translate(text)));
}

bool PageScreen::isShown() const {
    return !m_page.isNull();
}

std::optional<RecordMap> askInForm(Navigator& navigator, AppController& controller, const std::string& title,
                                   const std::vector<FieldDef>& fields, const std::string& submitLabel,
                                   const RecordMap& initial) {
    auto result = std::make_shared<std::optional<RecordMap>>();
    QPointer<FormPage> page = new FormPage(
        navigator, controller, shown(controller, title), fields, initial,
        [result](const RecordMap& values) { *result = values; }, submitLabel);
    QEventLoop loop;
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    navigator.pushPage(page);
    if (page) loop.exec();
    return *result;
}

void installFormPrompt(AppController& controller, Navigator& navigator) {
    controller.setAskForValues([&navigator](ScreenContext* screen, AppController& c, const std::string& title,
                                            const std::vector<FieldDef>& fields, const std::string& submitLabel,
                                            const RecordMap& initial) {
        auto* page = dynamic_cast<PageScreen*>(screen);
        return askInForm(page ? page->navigator() : navigator, c, title, fields, submitLabel, initial);
    });
}

} // namespace tallivant::screens
