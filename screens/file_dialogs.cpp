#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>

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

FileDialogs* g_override = nullptr;

} // namespace

FileDialogs& fileDialogs() {
    static SystemFileDialogs system;
    return g_override ? *g_override : system;
}

void setFileDialogs(FileDialogs* dialogs) {
    g_override = dialogs;
}

} // namespace tallivant::screens
