#include "record_snapshots.h"

#include "delete_dialog.h"
#include "detail_page.h"
#include "form_page.h"

#include <QLineEdit>

namespace tallivant::screens {

void renderRecordPages(Navigator& navigator, AppController& c,
                       const std::function<void(const QString& name, QWidget& shown)>& save) {
    const RecordTable& employees = c.store().table("employees");
    if (employees.empty()) return;
    const Record first = *employees.begin();

    auto* detail = new DetailPage(navigator, c, first.table, first.id);
    navigator.pushPage(detail);
    save(QStringLiteral("employee-detail"), *detail);
    navigator.closePage(detail);

    FormPage* form = openRecordForm(navigator, c, c.newRecord("employees"));
    if (auto* salary = form->findChild<QLineEdit*>(QStringLiteral("salary"))) salary->setText(QStringLiteral("sixty"));
    form->submit();
    save(QStringLiteral("employee-form-errors"), *form);
    navigator.closePage(form);

    if (findTable(c.definition(), "leaves")) {
        RecordMap leave;
        leave.set("employee", first.id);
        leave.set("from", std::string("2026-12-10"));
        leave.set("to", std::string("2026-12-01"));
        FormPage* leaveForm = openRecordForm(navigator, c, c.newRecord("leaves", leave));
        leaveForm->submit();
        save(QStringLiteral("leave-form-notice"), *leaveForm);
        navigator.closePage(leaveForm);
    }

    DeleteDialog dialog(c, first);
    dialog.adjustSize();
    save(QStringLiteral("delete-dialog"), dialog);
}

} // namespace tallivant::screens
