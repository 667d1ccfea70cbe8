#include "print_dialogs.h"

#include "core/controller.h"
#include "exchange/pdf/batch_pdf.h"
#include "page.h"
#include "platform/print_dialog.h"
#include "ui_text.h"

#include <QApplication>
#include <exception>
#include <memory>

namespace tallivant::screens {

namespace {

PrintService* g_override = nullptr;

// Shows the wait cursor while the document is laid out and written, and the normal one again as
// soon as the dialog opens.
class BusyUntilDialog : public PrintService {
public:
    explicit BusyUntilDialog(PrintService& service)
        : m_service(service) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyUntilDialog() override { idle(); }
    PrintOutcome print(const PrintJob& job) override {
        idle();
        return m_service.print(job);
    }

private:
    PrintService& m_service;
    bool m_busy = true;

    void idle() {
        if (m_busy) QApplication::restoreOverrideCursor();
        m_busy = false;
    }
};

} // namespace

void printWithDialog(Navigator& navigator, const AppController& controller, QWidget* parent,
                     const PrintDocument& document) {
    std::unique_ptr<PrintService> system;
    PrintService* service = g_override;
    if (!service) {
        system = systemPrintService(parent);
        service = system.get();
    }
    try {
        BusyUntilDialog busy(*service);
        printDocument(document, controller.store(), busy);
    } catch (const std::exception& e) {
        // The user chose to print or to save a file: a failure must not pass for a finished job.
        navigator.showMessage(
            shown(controller, "Could not print {name}: {error}",
                  {{"name", printJobName(document)}, {"error", shownMessage(e, controller.translator())}}));
    }
}

void printBatchWithDialog(Navigator& navigator, const AppController& controller, QWidget* parent,
                          const std::vector<BatchDocument>& documents, const std::string& title) {
    std::unique_ptr<PrintService> system;
    PrintService* service = g_override;
    if (!service) {
        system = systemPrintService(parent);
        service = system.get();
    }
    try {
        BusyUntilDialog busy(*service);
        printBatch(documents, title, controller.store(), busy);
    } catch (const std::exception& e) {
        navigator.showMessage(shown(controller, "Could not print {name}: {error}",
                                    {{"name", title}, {"error", shownMessage(e, controller.translator())}}));
    }
}

void setPrintService(PrintService* service) {
    g_override = service;
}

} // namespace tallivant::screens
