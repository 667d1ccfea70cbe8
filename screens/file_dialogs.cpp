/*
 * Shows Qt's file, folder, question and password dialogs and reports a cancelled one as an empty
 * optional. Callers reach them through fileDialogs(), which picks the override if one is set and
 * otherwise a single shared system object. saveChosenFile asks its question through the same
 * route, so an override answers that too.
 */
#include "file_dialogs.h"

#include "exchange/csv_export.h"
#include "exchange/output_file.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tallivant::screens {

namespace {

class SystemFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggestedName) override {
        const QString path = QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(suggestedName));
        if (path.isEmpty()) return std::nullopt;
        return path;
    }
    std::optional<QString> openFile(QWidget* parent, const QString& title, const QString& filter) override {
        const QString path = QFileDialog::getOpenFileName(parent, title, QDir::homePath(), filter);
        if (path.isEmpty()) return std::nullopt;
        return path;
    }
};

// Not owned: the object must stay alive until setFileDialogs is called with another pointer or
// null.
FileDialogs* g_override = nullptr;

} // namespace

bool FileDialogs::ask(QWidget* parent, const QString& title, const QString& question) {
    return QMessageBox::question(parent, title, question) == QMessageBox::Yes;
}

std::optional<QString> FileDialogs::chooseFolder(QWidget* parent, const QString& title) {
    const QString path = QFileDialog::getExistingDirectory(parent, title, QDir::homePath());
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> FileDialogs::askPassword(QWidget* parent, const QString& title, const QString& label) {
    bool ok = false;
    // Cancelling and confirming an empty field both give an empty text, so only ok tells them
    // apart.
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

bool saveChosenFile(QWidget* parent, const QString& title, const QString& question, const QString& path,
                    std::string_view bytes) {
    try {
        // The first attempt leaves a read-only file alone and reports it by exception. The second
        // runs inside the handler, so whatever it throws goes to the caller.
        writeTextFile(path.toStdString(), bytes);
    } catch (const ReadOnlyFileError&) {
        if (!fileDialogs().ask(parent, title, question)) return false;
        writeTextFile(path.toStdString(), bytes, /*replaceReadOnly=*/true);
    }
    return true;
}

FileDialogs& fileDialogs() {
    static SystemFileDialogs system;
    return g_override ? *g_override : system;
}

void setFileDialogs(FileDialogs* dialogs) {
    g_override = dialogs;
}

} // namespace tallivant::screens
