#pragma once

#include "core/controller.h"

#include <QDate>
#include <QWidget>
#include <optional>
#include <string>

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
    // Shows the message (already translated) under the editor; empty hides it.
    void setMessage(const QString& message);
    QString message() const;

protected:
    // Puts the editor's box (or a whole row, for a switch) into this widget.
    void setBody(QWidget* body, FieldBox* box);
    // A muted line under the editor ("Add employees first.").
    void setNote(const QString& note);

private:
    FieldDef m_field;
    FieldBox* m_box = nullptr;
    QLabel* m_message;
    QLabel* m_note;
};

// The editor for the field's kind, starting from `initial`.
FieldEditor* makeFieldEditor(AppController& c, const FieldDef& field, const Value& initial, QWidget* parent);

// The date a picker opens at for a stored value: the value, else today, kept inside the range.
QDate pickerStart(const Value& stored, const QDate& today);

} // namespace tallivant::screens
