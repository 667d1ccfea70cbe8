#pragma once

#include "core/record_store.h"

namespace tallivant::staff {

// A small made-up company to try the app with: six employees, their attendance from the first of
// this month up to today, one pending leave request and one advance. Writes into the store
// without persisting.
void loadSampleData(RecordInserter& store);

} // namespace tallivant::staff
