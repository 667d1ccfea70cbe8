#include "print_dialogs.h"

#include "core/controller.h"
#include "exchange/pdf/batch_pdf.h"
#include "page.h"
#include "platform/print_dialog.h"
#include "ui_text.h"

#include <QApplication>
#include <exception>
#include <functional>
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

// Prints through the system's dialog (or the one tests put in its place). The user chose to print
// or to save a file: a failure must not pass for a finished job.
void printThroughDialog(Navigator& navigator, const AppController& controller, QWidget* parent, const std::string& name,
                        const std::function<void(PrintService&)>& print) {
    std::unique_ptr<PrintService> system;
    PrintService* service = g_override;
    if (!service) {
        system = systemPrintService(parent);
        service = system.get();
    }
    try {
        BusyUntilDialog busy(*service);
        print(busy);
    } catch (const std::exception& e) {
        navigator.showMessage(shown(controller, "Could not print {name}: {error}",
                                    {{"name", name}, {"error", shownMessage(e, controller.translator())}}));
    }
}

} // namespace

void printWithDialog(Navigator& navigator, const AppController& controller, QWidget* parent,
                     const PrintDocument& document) {
    printThroughDialog(navigator, controller, parent, printJobName(document),
                       [&](PrintService& service) { printDocument(document, controller.store(), service); });
}

void printBatchWithDialog(Navigator& navigator, const AppController& controller, QWidget* parent,
                          const std::vector<BatchDocument>& documents, const std::string& title) {
    printThroughDialog(navigator, controller, parent, title,
                       [&](PrintService& service) { printBatch(documents, title, controller.store(), service); });
}

void setPrintService(PrintService* service) {
    g_override = service;
}

} // namespace tallivant::screens
