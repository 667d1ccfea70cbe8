#pragma once

#include "core/schema.h"

namespace tallivant::staff {

// The staff-records declaration, built once on first use and shared for the life of the process.
const AppDefinition& app();

// The four tables as plain data, without hooks. app() attaches the hooks to them.
std::vector<TableDef> tables();

} // namespace tallivant::staff
