#pragma once

#include "core/errors.h"

#include <string>
#include <string_view>

namespace tallivant {

// Saving over a file that is marked read-only: refused unless the user says to go ahead.
class ReadOnlyFileError : public UserError {
public:
    using UserError::UserError;
};

// Writes a file the user named (an export, a report, a backup, a PDF):
// - a regular file, or nothing yet, is replaced whole through a temporary file beside it that
//   carries the old file's permissions, so that an interrupted save leaves the old file;
// - a character device or a FIFO (/dev/null, /dev/stdout, a pipe) is written directly: it cannot
//   be replaced and must never be renamed over;
// - a read-only file is refused with ReadOnlyFileError unless `replaceReadOnly`;
// - a folder or anything else is refused with a UserError.
// Failures of the disk are thrown as WriteError.
void writeOutputFile(const std::string& path, std::string_view bytes, bool replaceReadOnly = false);

} // namespace tallivant
