#pragma once

#include "core/controller.h"
#include "core/schema.h"

#include <vector>

namespace tallivant::staff {

// Dashboard button: a "Present" record at the shift start for every active employee not yet
// marked today.
AppAction markEveryonePresentAction();
// "Mark attendance" and "Give advance", offered on active employees.
std::vector<RecordAction> employeeActions();
// "Approve" and "Reject", offered on pending leave requests.
std::vector<RecordAction> leaveActions();

// The same operations without a button, for the command-line tool. Each persists.
// Returns how many employees were marked.
int markEveryonePresent(AppController& controller);
// Asks for today's attendance of the employee and creates or updates it; false when left unsaved.
bool markAttendance(ScreenContext* screen, AppController& controller, const Record& employee);
// Asks for an advance to the employee and creates it; false when left unsaved.
bool giveAdvance(ScreenContext* screen, AppController& controller, const Record& employee);
// Approving writes a "Leave" day into attendance for every day of the request not yet recorded.
void approveLeave(AppController& controller, const Record& leave);
void rejectLeave(AppController& controller, const Record& leave);

} // namespace tallivant::staff
