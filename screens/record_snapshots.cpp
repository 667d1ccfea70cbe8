/*
 * Drives the record pages through a fixed series of states and hands each one to a callback to be
 * pictured. Each step opens a page on the navigator, brings it into the wanted state by setting
 * its fields or submitting it, saves it and closes it before the next begins. Dialogs go through
 * saveDialogOverWindow, which composes window and card into one picture. The steps find their
 * fields by object name and mostly skip what is not there, so renaming a field can quietly change
 * a picture.
 */
#include "record_snapshots.h"

#include "delete_dialog.h"
#include "detail_page.h"
#include "dialogs.h"
#include "form_page.h"
#include "question_dialog.h"
#include "ui_text.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace tallivant::screens {

namespace {

// A dialog as the person sees it: the window dimmed behind it and the card in the middle. The
// dialog is answered at once, from within runDialog, so the dimmed window is the real one.
void saveDialogOverWindow(QDialog& dialog, QWidget& window, const QString& name,
                          const std::function<void(const QString& name, QWidget& shown)>& save) {
    // The answer has to be set before runDialog, which calls it. It captures by reference, which
    // works because it runs while this function is still waiting in runDialog.
    testing::setNextDialogAnswer([&](QDialog& shown) {
        // Lets pending layout and paint events run, so that the grabs show the dialog and the
        // dimming in their final state.
        QApplication::processEvents();
        QPixmap picture = window.grab();
        const QPixmap card = shown.grab();
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect at(QPoint((picture.width() / picture.devicePixelRatio() - card.width()) / 2,
                              (picture.height() / picture.devicePixelRatio() - card.height()) / 2),
                       card.size());
        QPainterPath round;
        round.addRoundedRect(QRectF(at), 16, 16);
        // The card was grabbed as a plain rectangle; clipping it to the rounded shape lets the
        // dimmed window show at its corners.
        p.setClipPath(round);
        p.drawPixmap(at.topLeft(), card);
        // Painting on the pixmap must be finished before it is handed to the label.
        p.end();
        QLabel shot;
        shot.setPixmap(picture);
        shot.resize(picture.size());
        save(name, shot);
        // The picture is all that is wanted from the dialog, so it is turned down, and the result
        // of runDialog is not looked at.
        return int(QDialog::Rejected);
    });
    runDialog(dialog);
}

} // namespace

void renderRecordPages(Navigator& navigator, AppController& c,
                       const std::function<void(const QString& name, QWidget& shown)>& save) {
    const RecordTable& employees = c.store().table("employees");
    if (employees.empty()) return;
    // A copy, so the later steps do not depend on a reference into the store's table.
    const Record first = *employees.begin();

    auto* detail = new DetailPage(navigator, c, first.table, first.id);
    navigator.pushPage(detail);
    save(QStringLiteral("employee-detail"), *detail);
    navigator.closePage(detail);

    FormPage* form = openRecordForm(navigator, c, c.newRecord("employees"));
    // "sixty" is not a number, so the salary box has something to complain about. The required
    // fields are left as the new record gave them.
    if (auto* salary = form->findChild<QLineEdit*>(QStringLiteral("salary"))) salary->setText(QStringLiteral("sixty"));
    // The form is still used after this, for the picture and for closing it, so the step counts on
    // submit refusing these values and leaving the page open.
    form->submit();
    save(QStringLiteral("employee-form-errors"), *form);
    navigator.closePage(form);

    if (findTable(c.definition(), "leaves")) {
        RecordMap leave;
        leave.set("employee", first.id);
        leave.set("from", std::string("2026-12-10"));
        // The leave ends on 1 December, nine days before it starts, which is what gets the request
        // refused.
        leave.set("to", std::string("2026-12-01"));
        FormPage* leaveForm = openRecordForm(navigator, c, c.newRecord("leaves", leave));
        leaveForm->submit();
        save(QStringLiteral("leave-form-notice"), *leaveForm);
        navigator.closePage(leaveForm);
    }

    // Typed dates: what was read, and a date that does not exist.
    for (const auto& [typed, what] :
         {std::pair{"5 Mar 2024", "employee-form-date-read"}, std::pair{"31/04/2024", "employee-form-date-refused"}}) {
        FormPage* dates = openRecordForm(navigator, c, c.newRecord("employees"));
        QApplication::processEvents();
        if (auto* joined = dates->findChild<QLineEdit*>(QStringLiteral("joined"))) {
            joined->setFocus();
            joined->setText(QString::fromUtf8(typed));
            // setText does not emit textEdited, which Qt keeps for typing by the person, so it is
            // sent by hand to make the form react as if the date had been typed.
            Q_EMIT joined->textEdited(joined->text());
            // Sent for the refused date alone, as if the person had left the box; the readable
            // date is pictured while still being edited.
            if (std::string_view(what).ends_with("refused")) Q_EMIT joined->editingFinished();
        }
        save(QString::fromUtf8(what), *dates);
        if (std::string_view(what).ends_with("read")) {
            // The calendar behind the box.
            if (auto* open = dates->findChild<QToolButton*>(QStringLiteral("openPicker"))) {
                open->click();
                QApplication::processEvents();
                if (auto* picker = dates->findChild<QCalendarWidget*>(QStringLiteral("datePicker"))) {
                    save(QStringLiteral("date-picker"), *picker);
                    // The picker is closed again so that it does not lie over the dialog pictured
                    // next.
                    picker->close();
                }
            }
            // Leaving it with the edit unsaved asks first.
            QuestionDialog discard(shown(c, "Discard your changes?"), shown(c, "Discard"), shown(c, "Keep editing"),
                                   dates);
            saveDialogOverWindow(discard, *dates->window(), QStringLiteral("discard-dialog"), save);
        }
        navigator.closePage(dates);
        QApplication::processEvents();
    }

    // The first detail page was closed long ago, so a new one is opened to stand behind the delete
    // dialog.
    auto* behind = new DetailPage(navigator, c, first.table, first.id);
    navigator.pushPage(behind);
    QApplication::processEvents();
    DeleteDialog dialog(c, first, behind);
    saveDialogOverWindow(dialog, *behind->window(), QStringLiteral("delete-dialog"), save);
    navigator.closePage(behind);
}

} // namespace tallivant::screens
