/*
 * Makes each engine from the app id, the system secure store and a curl transport of its own.
 */
#include "engine_factory.h"

#include "core/secure_store.h"
#include "encrypted_sync_engine.h"

namespace tallivant::sync {

SyncCoordinator::EngineFactory systemEngineFactory(std::string appId, const Clock& clock) {
    // The clock is captured by address, so it must outlive the factory.
    return [appId = std::move(appId), clock = &clock](DocumentFolder& folder) -> std::unique_ptr<SyncEngine> {
        return std::make_unique<EncryptedSyncEngine>(appId, folder, systemSecureStore(),
                                                     std::make_unique<CurlTransport>(), *clock);
    };
}

} // namespace tallivant::sync
