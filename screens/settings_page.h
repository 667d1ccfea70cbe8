#pragma once

#include "core/controller.h"
#include "page.h"

#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tallivant::screens {

class Switch;

// The Settings section: the language, the business details printed on documents, whether amounts
// show decimals, and the data's backup, restore and sample company.
//
// The fields start from the stored settings and are filled again whenever the settings change from
// outside (a restore, sync) while nothing typed here is waiting to be saved. Save sets only this
// page's own keys on the settings as they are then, so it never undoes what came from elsewhere.
class SettingsPage : public Page {
    Q_OBJECT
public:
    SettingsPage(Navigator& navigator, AppController& controller, QWidget* parent = nullptr);

    QString title() const override;
    void rebuild() override;
    // Leaving with unsaved edits asks first whether to drop them.
    bool canClose() override;

    void save();
    void saveBackup();
    void restoreBackup();
    void addSampleData();
    // True while something typed or switched here is not saved yet.
    bool edited() const { return m_edited; }

private:
    struct TextField {
        const char* key;
        const char* label;
        const char* hint;
        QLineEdit* edit = nullptr;
        QString filledWith; // the text the field was last filled with
    };

    AppController& m_c;
    std::array<TextField, 5> m_fields;
    Switch* m_decimals;
    RecordMap m_filledFrom;
    bool m_edited = false;
    Subscription m_subscription;
    // The closed periods with their "Reopen" buttons, made again when the list changes.
    QWidget* m_closed = nullptr;
    std::optional<std::vector<std::pair<std::string, ShownText>>> m_closedShown;
    void fillClosed();

    void fill();
};

} // namespace tallivant::screens
