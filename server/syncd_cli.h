#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tallivant::server {

// `tallivant-syncd` without its program name: [--db PATH|URL] account add|list|remove ... or serve.
// Gives the exit code: 0 done, 2 a usage error, 1 any other failure.
int runSyncd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tallivant::server
