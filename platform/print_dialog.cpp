#include "print_dialog.h"

#include "exchange/csv_export.h"
#include "exchange/pdf/page_painter.h"

#include <QPrintDialog>
#include <QPrinter>
#include <stdexcept>
#include <string_view>

namespace tallivant {

namespace {

class DialogPrintService : public PrintService {
public:
    explicit DialogPrintService(QWidget* parent)
        : m_parent(parent) {}

    PrintOutcome print(const PrintJob& job) override {
        QPrinter printer(QPrinter::HighResolution);
        const QString name = QString::fromStdString(job.name);
        printer.setDocName(name);
        printer.setCreator(QStringLiteral("Tallivant"));
        printer.setPageLayout(job.suggestedFormat);
        QPrintDialog dialog(&printer, m_parent);
        dialog.setWindowTitle(name);
        // Every page is printed: the document is finished before the dialog opens, and its pages
        // are not picked apart by range.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (dialog.exec() != QDialog::Accepted) return PrintOutcome::cancelled;
        deliverPrintJob(job, printer);
        return PrintOutcome::finished;
    }

private:
    QWidget* m_parent;
};

} // namespace

std::unique_ptr<PrintService> systemPrintService(QWidget* parent) {
    return std::make_unique<DialogPrintService>(parent);
}

void deliverPrintJob(const PrintJob& job, QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Qt's own PDF engine would write a second, different document; the file gets ours.
        writeTextFile(printer.outputFileName().toStdString(),
                      std::string_view(job.pdf.constData(), static_cast<std::size_t>(job.pdf.size())));
        return;
    }
    if (!job.pages || !paintPages(*job.pages, printer)) throw std::runtime_error("The printer cannot be used.");
}

} // namespace tallivant
