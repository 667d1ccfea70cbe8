#include "cli.h"
#include "core/display.h"
#include "exchange/csv_export.h"
#include "exchange/document_files.h"
#include "exchange/pdf/batch_pdf.h"
#include "exchange/pdf/letterhead.h"
#include "exchange/pdf/pdf_encrypt.h"
#include "exchange/pdf/pdf_writer.h"
#include "exchange/report_document.h"

#include <QGuiApplication>
#include <QtGlobal>
#include <iostream>
#include <memory>

namespace tallivant::cli {

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// Noise for someone saving a PDF, not problems: Qt warns about every run of text whose script the
// first font lacks before it falls back to a font that has it, and about a missing or odd runtime
// folder (usual in containers and cron jobs) that writing a file never uses.
void quietPdfNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Wine's DirectWrite and DPI functions answer some of Qt's Windows calls with "invalid
    // parameter"; Qt copes and says so, which is of no use to the user of a command.
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        (message.startsWith(QLatin1String("getSfntTableData: TryGetFontTable failed")) ||
         message.startsWith(QLatin1String("SetProcessDpiAwarenessContext(")))) {
        return;
    }
    if (type == QtWarningMsg && (message.contains(QLatin1String("OpenType support missing")) ||
                                 (message.startsWith(QLatin1String("QStandardPaths: ")) &&
                                  (message.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
                                   message.contains(QLatin1String("runtime directory"))))))
        return;
    if (qtDefaultHandler) qtDefaultHandler(type, context, message);
}

// Documents are measured and drawn with Qt's fonts, which need an application object. Only the
// PDF commands make one, for as long as they run (nothing when one exists already); on a machine
// without a screen it runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another.
std::unique_ptr<QGuiApplication> guiApplication() {
    if (QCoreApplication::instance()) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qtDefaultHandler) qtDefaultHandler = qInstallMessageHandler(quietPdfNoise);
    static int argc = 1;
    static char name[] = "tallivant";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

void writePdf(const AppController& c, const PrintDocument& doc, const std::string& file, std::ostream& out) {
    QByteArray bytes;
    {
        const auto app = guiApplication();
        bytes = buildPdf(readLetterhead(c.store()), doc);
    }
    saveOutput(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), out);
}

int payslipCommand(Invocation& inv) {
    std::optional<std::string> file;
    for (std::size_t i = 0; i < inv.args.size();) {
        if (inv.args[i] == "--pdf") {
            if (i + 1 >= inv.args.size() || inv.args[i + 1].empty()) throw UsageError("--pdf needs a file name");
            file = inv.args[i + 1];
            inv.args.erase(inv.args.begin() + static_cast<long>(i), inv.args.begin() + static_cast<long>(i) + 2);
        } else if (!inv.args[i].empty() && inv.args[i][0] == '-') {
            throw UsageError("unknown option '" + inv.args[i] + "'");
        } else {
            ++i;
        }
    }
    expectArgs(inv, 2, 2);
    if (!file) throw UsageError("payslip needs --pdf FILE");
    const std::string& month = inv.args[1];
    if (month != "this" && month != "last") throw UsageError("payslip takes 'this' or 'last', got '" + month + "'");

    const TableDef& employees = tableArg(inv.controller, "employees");
    const Record& employee = recordArg(inv.controller, employees, inv.args[0]);
    const RecordDocument* document = findRecordDocument(employees, "payslip-" + month + "-month");
    if (!document) throw UsageError("this app declares no payslip");
    writePdf(inv.controller, document->build(employee, inv.controller.store()), *file, inv.out);
    return 0;
}

// Every payslip of a month at once: one PDF with a page run per employee, or one file each in a
// folder. Files already there are replaced only with --replace: a script cannot be asked.
int payslipsCommand(Invocation& inv) {
    std::optional<std::string> file, folder;
    bool replace = false;
    bool protect = false;
    for (std::size_t i = 0; i < inv.args.size();) {
        const std::string& a = inv.args[i];
        if (a == "--pdf" || a == "--folder") {
            if (i + 1 >= inv.args.size() || inv.args[i + 1].empty())
                throw UsageError(a + (a == "--pdf" ? " needs a file name" : " needs a folder"));
            (a == "--pdf" ? file : folder) = inv.args[i + 1];
            inv.args.erase(inv.args.begin() + static_cast<long>(i), inv.args.begin() + static_cast<long>(i) + 2);
        } else if (a == "--replace") {
            replace = true;
            inv.args.erase(inv.args.begin() + static_cast<long>(i));
        } else if (a == "--password-stdin") {
            protect = true;
            inv.args.erase(inv.args.begin() + static_cast<long>(i));
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("unknown option '" + a + "'");
        } else {
            ++i;
        }
    }
    expectArgs(inv, 1, 1);
    const std::string& month = inv.args[0];
    if (month != "this" && month != "last") throw UsageError("payslips takes 'this' or 'last', got '" + month + "'");
    if (file.has_value() == folder.has_value()) throw UsageError("payslips needs --pdf FILE or --folder DIR");
    const ReportDef* report = findReport(inv.controller.definition(), "payroll-" + month + "-month");
    if (!report || !report->batch) throw UsageError("this app declares no payslips");

    std::string password;
    if (protect) {
        // One line; a password on the command line itself would stay in the shell's history.
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (password.empty()) throw UserError("No password came on the standard input; nothing was saved.");
    }

    const RecordStore& store = inv.controller.store();
    const std::vector<BatchDocument> documents = report->batch->build(store);
    if (file) {
        QByteArray bytes;
        {
            const auto app = guiApplication();
            bytes = buildBatchPdf(readLetterhead(store), documents,
                                  report->batch->title + (report->period ? " " + report->period(store) : ""));
        }
        if (protect) bytes = encryptPdf(bytes, password);
        saveOutput(*file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), inv.out);
        return 0;
    }
    const BatchFilePlan plan = planBatchFiles(*folder, documents);
    if (!plan.existing.empty() && !replace) {
        std::string names;
        for (const std::string& n : plan.existing)
            names += (names.empty() ? "" : ", ") + n;
        throw UserError("{n} files are already in {folder}: {names}. Nothing was saved; add --replace to replace them.",
                        {{"n", std::to_string(plan.existing.size())}, {"folder", *folder}, {"names", names}});
    }
    const auto app = guiApplication();
    saveBatchFiles(readLetterhead(store), documents, plan, password);
    return 0;
}

} // namespace

void writeReportPdf(const AppController& c, const ReportDef& report, const ReportTable& table, const std::string& file,
                    std::ostream& out) {
    writePdf(c,
             reportToDocument(report.title, table, c.store(), report.period ? report.period(c.store()) : "",
                              report.note ? report.note(c.store()) : ""),
             file, out);
}

std::vector<CommandInfo> pdfCommands() {
    return {
        {"payslip", "payslip EMP_ID this|last --pdf FILE", payslipCommand},
        {"payslips", "payslips this|last (--pdf FILE | --folder DIR [--replace]) [--password-stdin]", payslipsCommand},
    };
}

} // namespace tallivant::cli
