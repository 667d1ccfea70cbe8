// Any UTF-8 text as a backup to restore into the staff app: refused with a message, or restored all
// or nothing. Non-UTF-8 text never gets this far (the file reader refuses it).
#include "core/controller.h"
#include "core/errors.h"
#include "core/text.h"
#include "exchange/backup.h"
#include "memory_file_system.h"
#include "staff/app.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tallivant;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!isValidUtf8(text)) return 0;
    fuzz::MemoryFileSystem fs;
    FixedDayClock clock(Date{2025, 3, 14});
    AppController::Services services;
    services.clock = &clock;
    AppController controller(staff::app(), DocumentFolder("tallivant", "/data", fs), services);
    controller.start();
    const auto before = controller.store().snapshot();
    try {
        applyBackup(controller, text);
    } catch (const UserError&) {
        // A refused backup changes nothing.
        if (controller.store().snapshot() != before) std::abort();
    }
    return 0;
}
