#include "cli.h"
#include "core/display.h"
#include "exchange/csv_export.h"
#include "exchange/pdf/letterhead.h"
#include "exchange/pdf/pdf_writer.h"
#include "exchange/report_document.h"

#include <QGuiApplication>
#include <QtGlobal>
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

} // namespace

void writeReportPdf(const AppController& c, const ReportDef& report, const ReportTable& table, const std::string& file,
                    std::ostream& out) {
    writePdf(c, reportToDocument(report.title, table, c.store(), report.period ? report.period(c.store()) : ""), file,
             out);
}

std::vector<CommandInfo> pdfCommands() {
    return {
        {"payslip", "payslip EMP_ID this|last --pdf FILE", payslipCommand},
    };
}

} // namespace tallivant::cli
