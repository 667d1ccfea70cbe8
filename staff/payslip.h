#pragma once

#include "core/date.h"
#include "core/record_store.h"
#include "core/report_table.h"
#include "core/schema.h"

#include <functional>
#include <vector>

namespace tallivant::staff {

// The employee's payslip for the month of `month`: attendance, earnings and deductions, net pay in
// whole units. Printed documents stay in English.
PrintDocument buildPayslip(const Record& employee, const RecordStore& store, const Date& month);

// Every payslip of the month, in the payroll sheet's order, each with its file name
// "<number> <name> <yyyy-mm>" (not yet made safe for a file system).
std::vector<BatchDocument> buildPayslips(const RecordStore& store, const Date& month);

// "Print all payslips" and "Save payslips as files…" of the payroll sheet of `month` (given today).
ReportBatch payslipBatch(std::function<Date(const Date& today)> month);

// "Payslip (this month)" and "Payslip (last month)".
std::vector<RecordDocument> payslipDocuments();

} // namespace tallivant::staff
