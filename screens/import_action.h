#pragma once

#include "exchange/import_file.h"
#include "page.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

// The open-file dialog for an import: CSV, TSV and text files and Excel workbooks. Nothing when
// the user cancels.
std::optional<QString> pickImportFile(QWidget* parent, const AppController& controller);

// A list's "Import from CSV or Excel": picks a file, reads it on a worker thread while the window
// shows that it is reading and stays usable, then shows the review page, from which the rows are
// added to the table as one change with an "Undo". A refused file shows its message and opens no
// review; a cancelled dialog or read changes nothing. One import runs at a time in a window.
void importFromFile(Navigator& navigator, AppController& controller, QWidget* parent, const std::string& table);

// What reads the picked file on the worker thread: readImportPath, unless a test set another.
// Called off the UI thread, so it must not touch the store.
using ImportReader = std::function<ImportTable(const std::string& path)>;
void setImportReader(ImportReader reader);
ImportReader importReader();

} // namespace tallivant::screens
