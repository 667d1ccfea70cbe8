#pragma once

#include "core/report_table.h"
#include "core/schema.h"

#include <string>
#include <vector>

class QWidget;

namespace tallivant {
class AppController;
class PrintService;
} // namespace tallivant

namespace tallivant::screens {

class Navigator;

// Prints a document with the business letterhead through the print service: the system print
// dialog, unless a test set another service. A cancelled dialog changes nothing; a failure of the
// PDF or of the printer ends in the message bar.
void printWithDialog(Navigator& navigator, const AppController& controller, QWidget* parent,
                     const PrintDocument& document);

// The same for documents printed together as one job named `title`.
void printBatchWithDialog(Navigator& navigator, const AppController& controller, QWidget* parent,
                          const std::vector<BatchDocument>& documents, const std::string& title);

// Replaces the system print dialog until called again with nullptr (tests).
void setPrintService(PrintService* service);

} // namespace tallivant::screens
