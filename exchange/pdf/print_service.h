#pragma once

#include "page_layout.h"

#include <QByteArray>
#include <QPageLayout>
#include <string>

namespace tallivant {

class RecordStore;

// One document handed to the platform's print service.
struct PrintJob {
    std::string name;
    // What the dialog offers first: A4 portrait with 2 cm margins.
    QPageLayout suggestedFormat;
    // The finished PDF, built once before the dialog opens. It is the answer whenever the service
    // asks for the document, whatever page format it names: the document stays A4 with its own
    // margins.
    QByteArray pdf;
    // The same document as laid-out pages, for a service that prints by painting on a printer
    // device (paintPages) rather than by handing over PDF bytes. Painting never lays it out again.
    const DocumentLayout* pages = nullptr;
};

enum class PrintOutcome { finished, cancelled };

// The system's print service with its dialog, in which the user prints on paper or saves a PDF.
// print() returns once the job has finished or been cancelled; failures are thrown.
class PrintService {
public:
    virtual ~PrintService() = default;
    virtual PrintOutcome print(const PrintJob& job) = 0;
};

// The page format the print dialog is offered: A4 portrait, 2 cm on every side.
QPageLayout suggestedPrintFormat();

// "Title subtitle" without surrounding white space.
std::string printJobName(const PrintDocument& doc);

// Prints a document with the business letterhead read from the settings now. Errors of the PDF
// or of the service reach the caller; nothing is shown here. Needs a QGuiApplication.
PrintOutcome printDocument(const PrintDocument& doc, const RecordStore& store, PrintService& service);

} // namespace tallivant
