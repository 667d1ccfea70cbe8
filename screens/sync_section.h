#pragma once

#include "core/controller.h"
#include "core/sync_merge.h"
#include "page.h"
#include "sync_password_dialog.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tallivant::screens {

// The end of the settings page: what sync does, whether it is on and how the last run went, and
// turning it on, running it, turning it off and setting a new password. Keeps no state of its own:
// it is built again from the controller on every notification.
class SyncSection : public QWidget {
    Q_OBJECT
public:
    SyncSection(Navigator& navigator, AppController& controller, QWidget* parent = nullptr);

    void rebuild();
    // The buttons' work, for the page and for tests.
    void turnOn(SyncPasswordDialog::Mode mode);
    void syncNow();
    void turnOff();
    // Takes back this device's version of a document set aside by a sync run.
    void useMine(const SyncConflict& conflict);
    // Gives records whose parent is gone to the parent `parentId`, or deletes them after asking.
    void moveOrphanGroup(const OrphanGroup& group, const std::string& parentId);
    void deleteOrphanGroup(const OrphanGroup& group);

private:
    Navigator& m_navigator;
    AppController& m_c;
    QWidget* m_body = nullptr;
    Subscription m_subscription;

    // Runs turning on; once it and its first run have ended, a notice says how it went.
    void start(const SyncEnableArgs& args);
    // The versions set aside by sync, the records it renumbered (both when `engine` is given) and
    // the records whose parent no longer exists.
    void addConflicts(QVBoxLayout* column, SyncEngine* engine);
};

} // namespace tallivant::screens
