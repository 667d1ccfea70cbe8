#pragma once

#include "core/controller.h"
#include "page.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

class QScrollArea;

namespace tallivant::screens {

// Thrown by a form's submit function when the person closed a question it asked: nothing is saved
// and the form stays as typed, without a message.
struct SubmitCancelled {};

class FieldEditor;
class Notice;

// The generic form over a list of fields: one editor per field, the validation messages, and a
// submit operation that may refuse with a UserError, shown at the top while everything stays as
// typed.
class FormPage : public Page {
    Q_OBJECT
public:
    // Receives the collected values; throws UserError to refuse them.
    using Submit = std::function<void(const RecordMap& values)>;

    FormPage(Navigator& navigator, AppController& controller, QString title, std::vector<FieldDef> fields,
             RecordMap initial, Submit submit, const std::string& submitLabel = "Save", QWidget* parent = nullptr);

    QString title() const override { return m_title; }
    // Leaving while a save runs is refused; leaving with changes asks first whether to drop them.
    bool canClose() override;
    // Whether anything shown differs from what the form opened with.
    bool changed() const;
    // The filled submit button ("submit").
    QList<QWidget*> barActions() override;

    // What the top bar's submit button does: validates, collects, submits, and closes the page on
    // success. Presses while a submit runs, or after it succeeded, are ignored.
    void submit();
    QString errorMessage() const;
    FieldEditor* editor(const std::string& key) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AppController& m_c;
    QString m_title;
    std::vector<FieldDef> m_fields;
    RecordMap m_initial;
    Submit m_submit;
    bool m_saving = false;
    bool m_done = false;
    QString m_submitLabel;
    QPointer<QPushButton> m_submitButton;
    Notice* m_notice;
    QScrollArea* m_scroll;
    QList<FieldEditor*> m_editors;
    QList<QString> m_openedWith;
    bool m_focusedOnce = false;

    void showError(const QString& message);
    void layOutEditors();
};

// The form for `record` (a new one, or a copy of a stored one): "New {what}" or "Edit {what}", every
// field of its table, saved through saveRecord. `onSaved` runs with the stored record.
FormPage* makeRecordForm(Navigator& navigator, AppController& controller, Record record,
                         std::function<void(const Record&)> onSaved = {});
// The same, pushed onto the navigator.
FormPage* openRecordForm(Navigator& navigator, AppController& controller, Record record,
                         std::function<void(const Record&)> onSaved = {});

// Where a record action's form prompt opens its page: the screen that started the action, when it
// is one of ours, else the given navigator.
class PageScreen : public ScreenContext {
public:
    PageScreen(Navigator& navigator, AppController& controller, QWidget* page)
        : m_navigator(navigator)
        , m_c(controller)
        , m_page(page) {}
    void showMessage(const std::string& text) override;
    bool isShown() const override;
    Navigator& navigator() const { return m_navigator; }

private:
    Navigator& m_navigator;
    AppController& m_c;
    QPointer<QWidget> m_page;
};

// Runs an action pressed on `page` with the page's screen context, one at a time: `running` is the
// page's own flag, set while the action runs, and a press that finds it set does nothing. A refusal
// or a failed write (its change rolled back) is said in the message bar while the page is still
// shown, and the window stays.
void runPageAction(Navigator& navigator, AppController& controller, QWidget* page, bool& running,
                   const std::function<void(ScreenContext&)>& action);

// Installs the form prompt on the controller: each ask opens the form as a page and waits, in a
// nested event loop, until the page closes; it gives the values when they were submitted and
// nothing when the page was left by Back or Esc.
void installFormPrompt(AppController& controller, Navigator& navigator);

// The prompt itself, as the hook runs it.
std::optional<RecordMap> askInForm(Navigator& navigator, AppController& controller, const std::string& title,
                                   const std::vector<FieldDef>& fields, const std::string& submitLabel,
                                   const RecordMap& initial);

} // namespace tallivant::screens
