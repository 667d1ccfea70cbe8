#pragma once

#include "core/controller.h"

#include <QDate>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QCalendarWidget;

namespace tallivant::screens {

class FieldBox;

// The range the date picker offers.
inline const QDate kFirstPickableDate{1950, 1, 1};
inline const QDate kLastPickableDate{2100, 1, 1};

// One field's editor with its label and its validation message, as the record form shows it. Text
// kinds hand back what was typed; dates, choices, references and toggles their chosen value.
class FieldEditor : public QWidget {
    Q_OBJECT
public:
    FieldEditor(const FieldDef& field, QWidget* parent);

    const FieldDef& field() const { return m_field; }
    // What was typed, for the text kinds; nothing for the others.
    virtual std::optional<std::string> typedText() const { return std::nullopt; }
    // The chosen value, for the kinds that are not typed.
    virtual Value chosenValue() const { return {}; }
    // The English validation message, or nothing when the entry may be saved.
    virtual std::optional<std::string> problem() const = 0;
    // What the editor shows now, to tell whether anything was changed since it opened.
    virtual QString shownState() const;
    // The control that takes the keyboard: the text box, the drop-down, the switch.
    QWidget* input() const { return m_input; }
    // Shows the message (already translated) under the editor; empty hides it.
    void setMessage(const QString& message);
    QString message() const;

protected:
    // Puts the editor's box (or a whole row, for a switch) into this widget; `input` takes the
    // keyboard.
    void setBody(QWidget* body, FieldBox* box, QWidget* input);
    // A muted line under the editor ("Add employees first.").
    void setNote(const QString& note);

private:
    FieldDef m_field;
    FieldBox* m_box = nullptr;
    QWidget* m_input = nullptr;
    QLabel* m_message;
    QLabel* m_note;
};

// The editor for the field's kind, starting from `initial`.
FieldEditor* makeFieldEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent);

// What a typed date reads as: the date, or why it is refused (an English text).
struct DateReading {
    std::optional<Date> date;
    const char* problem = nullptr;
};
// Reads a date as typed into a date box: the forms an import reads, inside the picker's range.
DateReading readTypedDate(std::string_view text);

// The date a picker opens at for a stored value: the value, else today, kept inside the range.
QDate pickerStart(const Value& stored, const QDate& today);

} // namespace tallivant::screens
