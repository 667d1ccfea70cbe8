#include "core/text.h"
#include "pdf_writer.h"
#include "print_service.h"

#include <QPageSize>

namespace tallivant {

namespace {

// In millimetres: a page layout in points rounds A4 to whole points.
constexpr double kSuggestedMargin = 20;

} // namespace

QPageLayout suggestedPrintFormat() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kSuggestedMargin, kSuggestedMargin, kSuggestedMargin, kSuggestedMargin),
                       QPageLayout::Millimeter);
}

std::string printJobName(const PrintDocument& doc) {
    return std::string(trim(doc.title + " " + doc.subtitle));
}

PrintOutcome printDocument(const PrintDocument& doc, const RecordStore& store, PrintService& service) {
    // Laid out and written once, before the dialog opens; the service's requests never rebuild it.
    const DocumentLayout layout = layoutDocument(readLetterhead(store), doc, documentFontCache().fonts());
    PrintJob job;
    job.name = printJobName(doc);
    job.suggestedFormat = suggestedPrintFormat();
    job.pdf = writePdf(layout);
    job.pages = &layout;
    return service.print(job);
}

} // namespace tallivant
