#pragma once

#include "exchange/pdf/print_service.h"

#include <memory>

class QPrinter;
class QWidget;

namespace tallivant {

// The system print dialog as the print service: the user picks a printer, or a PDF file to write.
// A cancelled dialog prints and writes nothing.
std::unique_ptr<PrintService> systemPrintService(QWidget* parent);

// Hands an accepted job to the printer the dialog set up. Printing to a PDF file writes the job's
// own PDF bytes unchanged; any other printer gets the job's laid-out pages painted on it, A4 whatever
// paper it was given. Failures are thrown.
void deliverPrintJob(const PrintJob& job, QPrinter& printer);

} // namespace tallivant
