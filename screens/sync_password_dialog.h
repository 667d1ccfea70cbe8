#pragma once

#include "core/controller.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tallivant::screens {

// A thin busy line in the theme's colours, for work whose length nobody knows (a sync request).
QProgressBar* progressLine(QWidget* parent = nullptr);

// Asks for what turning sync on needs: the service's address (offered as last used), the account
// key and the sync password. The key and the password stay in their masked fields until the user
// confirms; nothing here stores or shows them.
class SyncPasswordDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode {
        turnOn,      // the first device initialises the cloud copy, the others join it
        newPassword, // this device replaces the cloud copy under a new password
    };

    SyncPasswordDialog(AppController& controller, Mode mode, QWidget* parent = nullptr);
    // Shows the dialog; what the user confirmed, or nothing after Cancel.
    static std::optional<SyncEnableArgs> ask(AppController& controller, Mode mode, QWidget* parent);

    SyncEnableArgs args() const;
    QString text() const;

private:
    AppController& m_c;
    Mode m_mode;
    QLabel* m_text;
    QLineEdit* m_server;
    QLineEdit* m_account;
    QLineEdit* m_password;
    QProgressBar* m_progress;
    QPushButton* m_confirm;
    Subscription m_subscription;

    // While the worker still has the engine (a run, or an earlier turning on) the confirming
    // button waits, so that two turnings on can never race.
    void refresh();
};

} // namespace tallivant::screens
