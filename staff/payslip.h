#pragma once

#include "core/date.h"
#include "core/record_store.h"
#include "core/report_table.h"
#include "core/schema.h"

#include <vector>

namespace tallivant::staff {

// The employee's payslip for the month of `month`: attendance, earnings and deductions, net pay in
// whole units. Printed documents stay in English.
PrintDocument buildPayslip(const Record& employee, const RecordStore& store, const Date& month);

// "Payslip (this month)" and "Payslip (last month)".
std::vector<RecordDocument> payslipDocuments();

} // namespace tallivant::staff
