#pragma once

#include <stdexcept>
#include <string>

namespace tallivant {

// A problem the user can fix; the message is the English source text (already filled in), shown
// translated by screens and printed by the command-line tool.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SyncError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program asked for something its state does not allow ("document too large").
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A file-system operation failed; the message names the step and the OS error.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tallivant
