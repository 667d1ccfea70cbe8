#pragma once

#include "core/controller.h"
#include "platform/link_opener.h"

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace tallivant::screens {

// The top bar's "Update" button, in the warning colour so that it stands out, for a newer version
// the download site offers. Pressing it opens the update dialog.
QPushButton* updateButton(const AppController& controller, QWidget* parent = nullptr);

// Tells which version is ready and offers its installer: "Later" or "Download update" (accepted).
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(const AppController& controller, const std::string& version, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_text;
};

// The dialog for `version`; on "Download update" the installer's address goes to the browser. A
// browser that cannot be started changes nothing.
void offerUpdate(QWidget* parent, const AppController& controller, const std::string& version,
                 const std::string& installerLink, LinkOpener& links);

} // namespace tallivant::screens
