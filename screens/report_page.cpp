#include "report_page.h"

#include "core/controller.h"
#include "exchange/csv_export.h"
#include "exchange/report_document.h"
#include "file_dialogs.h"
#include "icons.h"
#include "page_scroll.h"
#include "report_table_view.h"
#include "top_bar.h"
#include "ui_text.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

constexpr int kMargin = 20;

} // namespace

ReportPage::ReportPage(Navigator& navigator, AppController& controller, const ReportDef& report, PrintHandler print,
                       QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_report(report)
    , m_print(std::move(print)) {
    setObjectName(QStringLiteral("reportPage"));
    m_scroll = fillWithScrollArea(this);
    rebuild();
}

QString ReportPage::title() const {
    return shown(m_c, m_report.title);
}

void ReportPage::rebuild() {
    m_table = m_report.build(m_c.store());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);
    auto* description = new QLabel(shown(m_c, m_report.description));
    description->setObjectName(QStringLiteral("description"));
    description->setProperty("role", "muted");
    description->setWordWrap(true);
    column->addWidget(description);
    // The table takes the height left and scrolls itself, so its sideways scroll bar stays in
    // sight at the bottom of the window.
    m_view = new ReportTableView(m_c, m_table, nullptr, ReportTableView::Height::fillSpace);
    column->addWidget(m_view, 1);
    column->addStretch(0);
    replaceScrollBody(m_scroll, body);
}

QList<QWidget*> ReportPage::barActions() {
    QToolButton* more = iconButton(QStringLiteral("more_vert"), shown(m_c, "More"));
    more->setObjectName(QStringLiteral("more"));
    auto* menu = new QMenu(more);
    QAction* print =
        menu->addAction(icon(QStringLiteral("print"), Role::onSurfaceVariant, 20), shown(m_c, "Print or save PDF"));
    print->setObjectName(QStringLiteral("printPdf"));
    connect(print, &QAction::triggered, this, &ReportPage::printReport);
    QAction* exportAction =
        menu->addAction(icon(QStringLiteral("download"), Role::onSurfaceVariant, 20), shown(m_c, "Export CSV"));
    exportAction->setObjectName(QStringLiteral("exportCsv"));
    connect(exportAction, &QAction::triggered, this, &ReportPage::exportCsv);
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    return {more};
}

void ReportPage::printReport() {
    // Printed documents stay in English: the title as declared, not as shown.
    if (m_print)
        m_print(this, reportToDocument(m_report.title, m_table, m_c.store(),
                                       m_report.period ? m_report.period(m_c.store()) : std::string()));
}

void ReportPage::exportCsv() {
    const std::optional<QString> path =
        fileDialogs().saveFile(this, shown(m_c, "Export CSV"), qs(reportFileName(m_report.title)));
    if (!path) return;
    const std::string name = QFileInfo(*path).fileName().toStdString();
    try {
        if (!saveChosenFile(this, shown(m_c, "Export CSV"),
                            shown(m_c, "{file} is read-only. Replace it anyway?", {{"file", name}}), *path,
                            reportCsv(m_table)))
            return;
        navigator().showMessage(shown(m_c, "Saved {file}.", {{"file", name}}));
    } catch (const std::exception& e) {
        navigator().showMessage(shown(m_c, "Could not save {file}: {error}",
                                      {{"file", name}, {"error", shownMessage(e, m_c.translator())}}));
    }
}

} // namespace tallivant::screens
