#pragma once

#include <QString>
#include <optional>
#include <string_view>

class QWidget;

namespace tallivant::screens {

// The system's open-file and save-file dialogs behind a seam, so that tests can answer them.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or nothing when the user cancels. The dialog asks before replacing a file.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggestedName) = 0;
    // `filter` as Qt writes it ("Backups (*.json);;All files (*)").
    virtual std::optional<QString> openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    // Asks a yes/no question; true for yes.
    virtual bool ask(QWidget* parent, const QString& title, const QString& question);
    // The chosen folder, or nothing when the user cancels.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title);
    // A password typed into a hidden field (possibly empty), or nothing when the user cancels.
    virtual std::optional<QString> askPassword(QWidget* parent, const QString& title, const QString& label);
};

// Writes a file the user chose in a save dialog (writeTextFile); a read-only file there is replaced
// only when the user says so. False when they said no; other failures are thrown.
bool saveChosenFile(QWidget* parent, const QString& title, const QString& question, const QString& path,
                    std::string_view bytes);

// The dialogs in use: the system's unless a test set others.
FileDialogs& fileDialogs();
// Replaces the dialogs until called again with nullptr (tests).
void setFileDialogs(FileDialogs* dialogs);

} // namespace tallivant::screens
