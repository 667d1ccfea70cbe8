#include "field_editors.h"

#include "core/date.h"
#include "core/form_input.h"
#include "core/format.h"
#include "exchange/import_rows.h"
#include "field_box.h"
#include "icons.h"
#include "popups.h"
#include "switch_button.h"
#include "theme.h"
#include "top_bar.h"
#include "ui_text.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallivant::screens {

namespace {

QString fieldLabel(const AppController& c, const FieldDef& field) {
    QString label = shown(c, field.label);
    if (field.required) label += QStringLiteral(" *");
    return label;
}

// A text box: one line, or up to four for multi-line text; the currency symbol in front of money,
// "%" behind a percentage.
class TextEditor : public FieldEditor {
public:
    TextEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent)
        : FieldEditor(field, parent) {
        const QString text = qs(editorText(initial));
        const QString hint = field.hint ? shown(c, *field.hint) : QString();
        QWidget* editor = nullptr;
        if (field.type == FieldType::multiline) {
            m_lines = new QPlainTextEdit(text);
            m_lines->setPlaceholderText(hint);
            m_lines->setFrameShape(QFrame::NoFrame);
            m_lines->setTabChangesFocus(true);
            const int line = m_lines->fontMetrics().lineSpacing();
            m_lines->setFixedHeight(4 * line + 12);
            editor = m_lines;
        } else {
            m_line = new QLineEdit(text);
            m_line->setPlaceholderText(hint);
            m_line->setFrame(false);
            if (isNumericKind(field.type)) m_line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            if (field.type == FieldType::phone) m_line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            if (field.type == FieldType::email) m_line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
            editor = m_line;
        }
        editor->setObjectName(qs(field.key));
        auto* box = new FieldBox(fieldLabel(c, field), editor);
        if (field.type == FieldType::multiline) box->setFixedHeight(m_lines->height() + 16);
        if (field.type == FieldType::money) {
            auto* symbol = new QLabel(qs(c.moneyFormat().symbol));
            symbol->setObjectName("prefix");
            symbol->setProperty("role", "muted");
            box->setLeading(symbol);
        }
        if (field.type == FieldType::percent) {
            auto* suffix = new QLabel(QStringLiteral("%"));
            suffix->setObjectName("suffix");
            suffix->setProperty("role", "muted");
            box->setTrailing(suffix);
        }
        setBody(box, box, editor);
    }

    std::optional<std::string> typedText() const override {
        return ss(m_line ? m_line->text() : m_lines->toPlainText());
    }

    std::optional<std::string> problem() const override {
        const std::string text(trim(*typedText()));
        if (text.empty()) {
            if (field().required) return std::string(uiText("Required"));
            return std::nullopt;
        }
        if (isNumericKind(field().type) && (!isTypedNumber(text) || std::isnan(parseNumber(text))))
            return std::string(uiText("Enter a number"));
        return std::nullopt;
    }

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_lines = nullptr;
};

// A box for a date, typed in any form an import reads (05/03/2024, 2024-03-05, 5 Mar 2024) or picked
// from the calendar behind it. What was read shows under the box while typing; leaving the box
// writes it as "05 Mar 2024". A text that reads as no date, or as one outside the picker's range,
// stays as typed and is refused with a message, so nothing typed is lost.
class DateEditor : public FieldEditor {
public:
    DateEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent)
        : FieldEditor(field, parent)
        , m_c(c)
        , m_value(initial)
        , m_today(c.store().today()) {
        m_text = new QLineEdit;
        m_text->setObjectName(qs(field.key));
        m_text->setFrame(false);
        m_text->setMaxLength(kLongestDateText);
        m_text->setPlaceholderText(QStringLiteral("05/03/2024"));
        QToolButton* open = iconButton(QStringLiteral("calendar_today"), shown(c, field.label));
        open->setObjectName("openPicker");
        open->setFixedSize(40, 40);
        connect(open, &QToolButton::clicked, this, [this] { openPicker(); });
        connect(m_text, &QLineEdit::textEdited, this, [this] { read(); });
        connect(m_text, &QLineEdit::editingFinished, this, [this] { settle(); });
        auto* box = new FieldBox(fieldLabel(c, field), m_text);
        box->setTrailing(open);
        setBody(box, box, m_text);
        showValue();
    }

    // The box loses the focus while the editor is taken down; what it says then is heard by no one.
    ~DateEditor() override { m_text->disconnect(this); }

    Value chosenValue() const override { return m_value; }
    QString shownState() const override { return m_text->text(); }
    std::optional<std::string> problem() const override {
        if (m_unread) return std::string(*m_unread);
        if (field().required && isNone(m_value)) return std::string(uiText("Required"));
        return std::nullopt;
    }

    QCalendarWidget* openPicker() {
        auto* picker = new QCalendarWidget(this);
        picker->setObjectName("datePicker");
        picker->setWindowFlags(Qt::Popup);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->setMinimumDate(kFirstPickableDate);
        picker->setMaximumDate(kLastPickableDate);
        picker->setGridVisible(false);
        picker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        picker->setSelectedDate(pickerStart(m_value, QDate(m_today.year, m_today.month, m_today.day)));
        dressCalendar(picker);
        connect(picker, &QCalendarWidget::activated, this, [this, picker](const QDate& d) { pick(picker, d); });
        connect(picker, &QCalendarWidget::clicked, this, [this, picker](const QDate& d) { pick(picker, d); });
        // Under the field, from its start edge, and inside the window.
        picker->adjustSize();
        const int x = layoutDirection() == Qt::RightToLeft ? width() - picker->width() : 0;
        picker->move(insideWindow(this, mapToGlobal(QPoint(x, height())), picker->size()));
        picker->show();
        return picker;
    }

private:
    // Longer than any date anyone types; a paste of a page of text is cut here.
    static constexpr int kLongestDateText = 40;

    AppController& m_c;
    Value m_value;
    Date m_today;
    QLineEdit* m_text;
    // Why the typed text is refused (English), while it is.
    std::optional<const char*> m_unread;

    // Reads the typed text as the person types: an empty box clears the date.
    void read() {
        const std::string typed(trim(ss(m_text->text())));
        m_unread.reset();
        if (typed.empty()) {
            m_value = {};
            setNote({});
            return;
        }
        const DateReading reading = readTypedDate(typed);
        if (reading.date) {
            m_value = dateText(*reading.date);
            setNote(shown(m_c, "Read as {date}", {{"date", formatDate(reading.date)}}));
        } else {
            m_unread = reading.problem;
            setNote({});
        }
    }
    // Leaving the box: a read date is written in the form every date is shown in; a refused text
    // stays and says why.
    void settle() {
        if (m_unread) {
            setMessage(shown(m_c, *m_unread));
            return;
        }
        setMessage({});
        setNote({});
        if (!m_text->text().trimmed().isEmpty()) showValue();
    }
    void pick(QCalendarWidget* picker, const QDate& d) {
        m_value = dateText(Date{d.year(), d.month(), d.day()});
        m_unread.reset();
        setMessage({});
        setNote({});
        showValue();
        picker->close();
    }
    void showValue() { m_text->setText(qs(formatDate(readDate(m_value)))); }
};

// A drop-down; the item data holds the stored value (an option's English text, a record's id).
class ListEditor : public FieldEditor {
public:
    ListEditor(AppController& c, const FieldDef& field, QWidget* parent)
        : FieldEditor(field, parent) {
        m_combo = new QComboBox;
        m_combo->setObjectName(qs(field.key));
        m_combo->setFrame(false);
        m_box = new FieldBox(fieldLabel(c, field), m_combo);
        setBody(m_box, m_box, m_combo);
    }

    Value chosenValue() const override {
        const int i = m_combo->currentIndex();
        if (i < 0) return m_unlisted;
        const QVariant stored = m_combo->itemData(i);
        if (stored.isNull()) return {}; // "None"
        return ss(stored.toString());
    }
    std::optional<std::string> problem() const override {
        if (field().required && isNone(chosenValue())) return std::string(uiText("Required"));
        return std::nullopt;
    }

protected:
    QComboBox* m_combo;
    FieldBox* m_box;

    void select(const std::string& stored) {
        m_combo->setCurrentIndex(stored.empty() ? -1 : m_combo->findData(qs(stored)));
    }
    // A stored value that is none of the entries (an imported department, a record deleted on
    // another device) shows as no selection but is kept until the user chooses something else, so
    // that editing another field of the record does not wipe it.
    void keepIfUnlisted(const Value& initial) {
        if (m_combo->currentIndex() < 0 && !valueText(initial).empty()) m_unlisted = initial;
    }

private:
    Value m_unlisted;
};

class ChoiceEditor : public ListEditor {
public:
    ChoiceEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent)
        : ListEditor(c, field, parent) {
        for (const std::string& option : field.options)
            m_combo->addItem(shown(c, option), qs(option));
        const auto* text = std::get_if<std::string>(&initial);
        select(text ? *text : std::string());
        keepIfUnlisted(initial);
    }
};

constexpr int kMenuHeight = 420;

// The referenced table's records sorted by title; records of a numbered table carry their number,
// so that two people of one name can be told apart.
class RefEditor : public ListEditor {
public:
    RefEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent)
        : ListEditor(c, field, parent) {
        const TableDef& target = tableByKey(c.definition(), field.refTable.value_or(""));
        struct Choice {
            std::string sortKey;
            QString text;
            QString id;
        };
        std::vector<Choice> choices;
        const RecordTable& records = c.store().table(target.key);
        choices.reserve(records.size());
        for (const Record& r : records) {
            const std::string title = c.recordTitle(&r);
            QString text = qs(title);
            if (target.numberPrefix) {
                const std::string number = r.text("number");
                if (!number.empty()) text += QStringLiteral(" · ") + qs(number);
            }
            choices.push_back({lowerText(title), text, qs(r.id)});
        }
        std::stable_sort(choices.begin(), choices.end(),
                         [](const Choice& a, const Choice& b) { return a.sortKey < b.sortKey; });
        if (!field.required) m_combo->addItem(shown(c, "None"), QVariant());
        for (const Choice& choice : choices)
            m_combo->addItem(choice.text, choice.id);
        // The menu stays within 420 pixels. The style shows a drop-down's menu as tall as the screen
        // allows, whatever the item count, so its window is held to that height; it scrolls.
        const int row = std::max(1, m_combo->view()->sizeHintForRow(0));
        m_combo->setMaxVisibleItems(std::max(1, kMenuHeight / row));
        m_combo->view()->window()->setMaximumHeight(kMenuHeight);
        const auto* id = std::get_if<std::string>(&initial);
        if (id && !id->empty())
            select(*id);
        else
            m_combo->setCurrentIndex(field.required ? -1 : 0);
        keepIfUnlisted(initial);
        if (records.empty()) setNote(shown(c, "Add {what} first.", {{"what", what(c, target.pluralLabel)}}));
    }
};

// A switch with the label beside it; on means true.
class ToggleEditor : public FieldEditor {
public:
    ToggleEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent)
        : FieldEditor(field, parent) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 12, 4, 12);
        auto* label = new QLabel(fieldLabel(c, field));
        label->setTextFormat(Qt::PlainText);
        m_switch = new Switch;
        m_switch->setObjectName(qs(field.key));
        m_switch->setAccessibleName(label->text());
        const auto* on = std::get_if<bool>(&initial);
        m_switch->setChecked(on && *on);
        line->addWidget(label, 1);
        line->addWidget(m_switch);
        setBody(row, nullptr, m_switch);
    }
    Value chosenValue() const override { return m_switch->isChecked(); }
    std::optional<std::string> problem() const override { return std::nullopt; }

private:
    Switch* m_switch;
};

} // namespace

FieldEditor::FieldEditor(const FieldDef& field, QWidget* parent)
    : QWidget(parent)
    , m_field(field) {
    setObjectName(QStringLiteral("field-") + qs(field.key));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_message = new QLabel;
    m_message->setObjectName("message");
    m_message->setTextFormat(Qt::PlainText);
    m_message->setIndent(16);
    m_message->setProperty("role", "error");
    m_message->hide();
    m_note = new QLabel;
    m_note->setObjectName("note");
    m_note->setTextFormat(Qt::PlainText);
    m_note->setIndent(16);
    m_note->setWordWrap(true);
    m_note->setProperty("role", "caption");
    m_note->hide();
    column->addWidget(m_message);
    column->addWidget(m_note);
    column->addStretch();
}

QString FieldEditor::shownState() const {
    if (std::optional<std::string> typed = typedText()) return qs(*typed);
    return qs(valueText(chosenValue()));
}

void FieldEditor::setBody(QWidget* body, FieldBox* box, QWidget* input) {
    m_box = box;
    m_input = input;
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, body);
}

void FieldEditor::setMessage(const QString& message) {
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    if (m_box) m_box->setInvalid(!message.isEmpty());
}

QString FieldEditor::message() const {
    return m_message->text();
}

void FieldEditor::setNote(const QString& note) {
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

DateReading readTypedDate(std::string_view text) {
    const std::optional<Date> date = parseImportDate(text);
    if (!date) return {std::nullopt, uiText("Enter a date such as 05/03/2024 or 5 Mar 2024")};
    const QDate shown(date->year, date->month, date->day);
    if (!shown.isValid() || shown < kFirstPickableDate || shown > kLastPickableDate)
        return {std::nullopt, uiText("Enter a date from 1950 to 2100")};
    return {date, nullptr};
}

FieldEditor* makeFieldEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent) {
    switch (field.type) {
    case FieldType::date:
        return new DateEditor(c, field, initial, parent);
    case FieldType::choice:
        return new ChoiceEditor(c, field, initial, parent);
    case FieldType::ref:
        return new RefEditor(c, field, initial, parent);
    case FieldType::toggle:
        return new ToggleEditor(c, field, initial, parent);
    default:
        return new TextEditor(c, field, initial, parent);
    }
}

QDate pickerStart(const Value& stored, const QDate& today) {
    const std::optional<Date> date = readDate(stored);
    const QDate start = date ? QDate(date->year, date->month, date->day) : today;
    // QDate cannot hold every stored date (year 0, say): such a date starts the picker at today.
    if (!start.isValid()) return std::clamp(today, kFirstPickableDate, kLastPickableDate);
    return std::clamp(start, kFirstPickableDate, kLastPickableDate);
}

} // namespace tallivant::screens
