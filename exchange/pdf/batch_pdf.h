#pragma once

#include "core/schema.h"
#include "letterhead.h"
#include "page_layout.h"

#include <QByteArray>
#include <functional>
#include <string>
#include <vector>

namespace tallivant {

class RecordStore;
class PrintService;
enum class PrintOutcome;

// The documents laid out one after the other, each as it prints alone (its own page numbers).
// `title` is the whole's title. Needs a QGuiApplication.
DocumentLayout layoutBatch(const Letterhead& letterhead, const std::vector<BatchDocument>& documents,
                           const std::string& title);

// Prints the documents as one job named `title`, with the letterhead read from the settings now.
PrintOutcome printBatch(const std::vector<BatchDocument>& documents, const std::string& title, const RecordStore& store,
                        PrintService& service);

// The documents as one PDF: each laid out on its own as it prints alone (its own page numbers),
// one after the other. `title` is the PDF's title. Needs a QGuiApplication.
QByteArray buildBatchPdf(const Letterhead& letterhead, const std::vector<BatchDocument>& documents,
                         const std::string& title);

// What saving a batch as files needs to know before it writes: where, under which names.
struct BatchFilePlan {
    std::string folder;
    std::vector<std::string> names;    // one per document, in order (batchFileNames)
    std::vector<std::string> existing; // of those, the ones already in the folder
};

// Checks that the folder takes files (UserError otherwise) and names the files, before any is
// written.
BatchFilePlan planBatchFiles(const std::string& folder, const std::vector<BatchDocument>& documents);

// Writes one PDF per document under the planned names, each complete before it replaces anything,
// and each protected by `password` unless it is empty. `progress` (may be empty) hears after each
// file how many are done. Needs a QGuiApplication.
void saveBatchFiles(const Letterhead& letterhead, const std::vector<BatchDocument>& documents,
                    const BatchFilePlan& plan, const std::string& password = {},
                    const std::function<void(std::size_t done)>& progress = {});

} // namespace tallivant
