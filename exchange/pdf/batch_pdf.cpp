/*
 * Turns a batch of documents into one PDF, one print job or a set of separate PDF files. The first
 * two go through layoutBatch, which lays out the documents one by one and strings their pages
 * together. Separate files take two calls: planBatchFiles settles the names before anything is
 * written, then saveBatchFiles builds and writes document by document. Both calls need the same
 * documents in the same order, because names are matched to documents by index.
 */
#include "batch_pdf.h"

#include "exchange/document_files.h"
#include "exchange/output_file.h"
#include "page_layout.h"
#include "pdf_encrypt.h"
#include "pdf_writer.h"
#include "print_service.h"

namespace tallivant {

DocumentLayout layoutBatch(const Letterhead& letterhead, const std::vector<BatchDocument>& documents,
                           const std::string& title) {
    // Fetched once for the whole batch, so that all pages are measured with the font set the
    // joined layout carries.
    const std::optional<DocumentFontSet> fonts = documentFontCache().fonts();
    DocumentLayout all;
    all.title = QString::fromStdString(title);
    all.fonts = fonts;
    for (const BatchDocument& d : documents) {
        DocumentLayout one = layoutDocument(letterhead, d.document, fonts);
        for (LaidOutPage& p : one.pages)
            all.pages.push_back(std::move(p));
    }
    return all;
}

QByteArray buildBatchPdf(const Letterhead& letterhead, const std::vector<BatchDocument>& documents,
                         const std::string& title) {
    return writePdf(layoutBatch(letterhead, documents, title));
}

PrintOutcome printBatch(const std::vector<BatchDocument>& documents, const std::string& title, const RecordStore& store,
                        PrintService& service) {
    const DocumentLayout layout = layoutBatch(readLetterhead(store), documents, title);
    PrintJob job;
    job.name = title;
    job.suggestedFormat = suggestedPrintFormat();
    job.pdf = writePdf(layout);
    // The job borrows the layout, which is gone once this function returns, so the pointer holds
    // only during print().
    job.pages = &layout;
    return service.print(job);
}

BatchFilePlan planBatchFiles(const std::string& folder, const std::vector<BatchDocument>& documents) {
    checkWritableFolder(folder);
    std::vector<std::string> stems;
    stems.reserve(documents.size());
    for (const BatchDocument& d : documents)
        stems.push_back(d.fileStem);
    BatchFilePlan plan{folder, batchFileNames(stems), {}};
    plan.existing = existingFiles(folder, plan.names);
    return plan;
}

void saveBatchFiles(const Letterhead& letterhead, const std::vector<BatchDocument>& documents,
                    const BatchFilePlan& plan, const std::string& password,
                    const std::function<void(std::size_t done)>& progress) {
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // An exception from here on ends the run: files already written stay, and progress is not
        // told of this one.
        QByteArray bytes = buildPdf(letterhead, documents[i].document);
        if (!password.empty()) bytes = encryptPdf(bytes, password);
        // A file the person agreed to replace may be read-only: they said yes to replacing it.
        writeOutputFile(pathInFolder(plan.folder, plan.names[i]),
                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), true);
        if (progress) progress(i + 1);
    }
}

} // namespace tallivant
