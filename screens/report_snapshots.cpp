/*
 * Walks through the declared reports one at a time, pushing a live page for each onto the
 * navigator, letting Qt lay it out, handing the visible widget to the `save` callback and closing
 * the page before the next. The first report also yields its menu and the print dialog, and a
 * report with actions yields its menu, its questions, the page after the action and a password
 * prompt. Modal dialogs block the calling code, so a repeating timer is started before each such
 * call and does its work from inside the dialog's own event loop.
 */
#include "report_snapshots.h"

#include "file_dialogs.h"
#include "print_dialogs.h"
#include "report_page.h"
#include "ui_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>
#include <QToolButton>

namespace tallivant::screens {

namespace {

// Cross-casts the navigator to a widget, so that a picture takes in the whole window around the
// page; a navigator that is no widget leaves just `fallback`.
QWidget& shownWidget(Navigator& navigator, QWidget& fallback) {
    auto* window = dynamic_cast<QWidget*>(&navigator);
    return window ? *window : fallback;
}

// The report page's "More" button: the one on screen (a list section keeps its own, hidden).
QToolButton* shownMoreButton(QWidget& window) {
    // Several buttons may share this name, so being visible and having a menu decide which one is
    // taken.
    for (QToolButton* button : window.findChildren<QToolButton*>(QStringLiteral("more")))
        if (button->isVisible() && button->menu()) return button;
    return nullptr;
}

} // namespace

void renderReportPages(Navigator& navigator, AppController& controller,
                       const std::function<void(const QString& name, QWidget& shown)>& save) {
    const auto& reports = controller.definition().reports;
    for (const ReportDef& report : reports) {
        auto* page = new ReportPage(navigator, controller, report,
                                    [&navigator, &controller](QWidget* parent, const PrintDocument& document) {
                                        printWithDialog(navigator, controller, parent, document);
                                    });
        navigator.pushPage(page);
        // Pending layout and paint events have to run first, or the page would be pictured before
        // it has settled.
        QApplication::processEvents();
        save(QStringLiteral("report-") + qs(report.id), shownWidget(navigator, *page));
        // Compares addresses, which works because the loop holds references into the same
        // container; an empty list never reaches `front()`.
        if (&report == &reports.front()) {
            QWidget& window = shownWidget(navigator, *page);
            if (QToolButton* more = shownMoreButton(window)) {
                QMenu* menu = more->menu();
                // Lines up the right edges: a 40 px button with a 200 px menu puts the menu at x =
                // -160 relative to the button. `popup` returns at once, so the menu can be
                // pictured while open.
                menu->popup(more->mapToGlobal(QPoint(more->width() - menu->sizeHint().width(), more->height())));
                QApplication::processEvents();
                save(QStringLiteral("report-menu"), *menu);
                menu->hide();
            }
            // The dialog is modal: it is pictured from within its own event loop, then cancelled.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&poll, &save] {
                auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible()) return;
                // Stopped before events are processed, since another tick in there would picture
                // the dialog twice.
                poll.stop();
                QApplication::processEvents();
                save(QStringLiteral("print-dialog"), *dialog);
                dialog->reject();
            });
            poll.start(50);
            page->printReport();
        }
        if (!report.actions.empty()) {
            // Month end: the menu with "Close this month", its questions answered yes, the page
            // of the closed month, and the password asked for when payslips are saved as files.
            QWidget& window = shownWidget(navigator, *page);
            if (QToolButton* more = shownMoreButton(window)) {
                QMenu* menu = more->menu();
                menu->popup(more->mapToGlobal(QPoint(more->width() - menu->sizeHint().width(), more->height())));
                QApplication::processEvents();
                save(QStringLiteral("report-menu-") + qs(report.id), *menu);
                menu->hide();
            }
            int asked = 0;
            QTimer poll;
            // Unlike the print timer, this one keeps running after a hit, because one action may
            // ask several questions; the names count up from 1.
            QObject::connect(&poll, &QTimer::timeout, [&asked, &save] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible()) return;
                QApplication::processEvents();
                save(QStringLiteral("close-month-question-%1").arg(++asked), *box);
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
            });
            poll.start(50);
            page->runAction(report.actions.front());
            poll.stop();
            // The page's table was computed before the action ran, so it is built again to show
            // the result.
            page->rebuild();
            QApplication::processEvents();
            save(QStringLiteral("report-") + qs(report.id) + QStringLiteral("-closed"), window);
            QTimer input;
            QObject::connect(&input, &QTimer::timeout, [&input, &save] {
                auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible()) return;
                input.stop();
                QApplication::processEvents();
                save(QStringLiteral("payslip-password"), *dialog);
                dialog->reject();
            });
            input.start(50);
            // Called only for the picture: the prompt is rejected by the timer and its result is
            // dropped.
            fileDialogs().askPassword(page, shown(controller, report.batch->saveLabel),
                                      shown(controller, "Password to open the files (leave empty for none):"));
        }
        navigator.closePage(page);
        QApplication::processEvents();
    }
}

} // namespace tallivant::screens
