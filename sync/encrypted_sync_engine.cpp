#include "encrypted_sync_engine.h"

#include "core/errors.h"
#include "core/json.h"
#include "device_identity.h"
#include "service_session.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tallivant::sync {

namespace {

const std::string kStateDocument = "sync-state.json";

const Json* member(const Json& object, std::string_view key) {
    return object.member(key);
}

const std::string* textMember(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v && v->isString() ? &std::get<std::string>(v->data) : nullptr;
}

bool flagMember(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    const bool* b = v ? std::get_if<bool>(&v->data) : nullptr;
    return b && *b;
}

// "ready" is always there; when it is true, so are the salt and the verifier.
void requireStateAnswer(const Json& answer) {
    const Json* ready = member(answer, "ready");
    if (!ready || !std::holds_alternative<bool>(ready->data) ||
        (flagMember(answer, "ready") && (!textMember(answer, "salt") || !textMember(answer, "verifier"))))
        throw SyncError(message::kIncomplete);
}

} // namespace

namespace {

// A hotel's login page, a proxy's notice or a moved address answers too, often with 200: only the
// service's own JSON object counts, so that nothing is ever taken for an empty success. Passes a
// 200 answer on to be read.
void refuseOtherThan200(const SyncAnswer& answer) {
    if (answer.status >= 300 && answer.status < 400) throw SyncError(message::kNotService);
    if (answer.status >= 400) {
        std::optional<Json> json = parseJson(answer.body);
        if (json && json->isObject())
            if (const Json* error = json->member("error");
                error && !std::holds_alternative<std::monostate>(error->data))
                throw SyncError(error->isString() ? std::get<std::string>(error->data) : encodeJson(*error));
    }
    if (answer.status != 200) throw SyncError("Sync failed (" + std::to_string(answer.status) + ").");
}

std::string requestBody(const std::string& common, const std::string& fields) {
    std::string body = "{" + common;
    if (!fields.empty()) body += "," + fields;
    body += "}";
    return body;
}

} // namespace

Json ServiceSession::send(const std::string& operation, const std::string& fields) const {
    SyncAnswer answer = transport.post(base + operation, requestBody(common, fields));
    refuseOtherThan200(answer);
    std::optional<Json> json = parseJson(answer.body);
    if (!json || !json->isObject()) throw SyncError(message::kNotService);
    return std::move(*json);
}

Json ServiceSession::sendStreaming(const std::string& operation, const std::string& fields, PullReader& reader) const {
    SyncAnswer answer = transport.postStreaming(base + operation, requestBody(common, fields),
                                                [&reader](std::string_view bytes) { reader.feed(bytes); });
    refuseOtherThan200(answer);
    reader.feed(answer.body); // what came whole (a body in another character set), if anything
    return reader.finish();
}

EncryptedSyncEngine::EncryptedSyncEngine(std::string appId, DocumentFolder& folder, std::shared_ptr<SecureStore> secure,
                                         std::unique_ptr<SyncTransport> transport, const Clock& clock)
    : m_appId(std::move(appId))
    , m_folder(folder)
    , m_secure(std::move(secure))
    , m_transport(std::move(transport))
    , m_clock(clock) {}

EncryptedSyncEngine::~EncryptedSyncEngine() = default;

std::int64_t EncryptedSyncEngine::nowMillis() const {
    return m_clock.nowMicros() / 1000;
}

std::int64_t EncryptedSyncEngine::nextRevision(const std::string& key) {
    m_lastRevision = std::max(nowMillis(), m_lastRevision + 1);
    if (auto known = m_state.revs.find(key); known != m_state.revs.end())
        m_lastRevision = std::max(m_lastRevision, known->second + 1);
    return m_lastRevision;
}

void EncryptedSyncEngine::loadState() {
    if (m_loaded) return;
    m_loaded = true;
    m_savedText = m_folder.readText(kStateDocument).value_or("{}");
    m_state = parseSyncState(m_savedText);
    std::optional<std::string> record = m_secure->readSecure(kRecordKeyEntry);
    std::optional<std::string> tag = m_secure->readSecure(kTagKeyEntry);
    if (record || tag || m_state.oldRecordKey || m_state.oldTagKey) keepSecretsOutOfCoreDumps();
    if (!record && !tag && m_state.oldRecordKey && m_state.oldTagKey) {
        // An older build kept the keys in this file: they move to the secure store, and the next
        // save writes the file without them.
        record = m_state.oldRecordKey;
        tag = m_state.oldTagKey;
        try {
            m_secure->writeSecure(kRecordKeyEntry, *record);
            m_secure->writeSecure(kTagKeyEntry, *tag);
        } catch (const SecureStoreError&) {
            // Kept in memory for this session; the next start tries again.
        }
    }
    if (m_state.oldRecordKey) wipe(*m_state.oldRecordKey);
    if (m_state.oldTagKey) wipe(*m_state.oldTagKey);
    m_state.oldRecordKey.reset();
    m_state.oldTagKey.reset();
    std::optional<Bytes> r = record ? base64Decode(*record) : std::nullopt;
    std::optional<Bytes> t = tag ? base64Decode(*tag) : std::nullopt;
    if (record) wipe(*record);
    if (tag) wipe(*tag);
    if (r && t && r->size() == 32 && t->size() == 32)
        m_keys.emplace(std::move(*r), std::move(*t));
    else
        m_keys.reset();
}

void EncryptedSyncEngine::noteConflict(SyncConflict conflict) {
    std::erase_if(m_state.conflicts,
                  [&](const SyncConflict& c) { return c.key == conflict.key && c.kind == conflict.kind; });
    m_state.conflicts.push_back(std::move(conflict));
    // A list nobody reads any more is no help: the latest ones are kept.
    constexpr std::size_t kKeep = 200;
    if (m_state.conflicts.size() > kKeep)
        m_state.conflicts.erase(m_state.conflicts.begin(),
                                m_state.conflicts.begin() +
                                    static_cast<std::ptrdiff_t>(m_state.conflicts.size() - kKeep));
}

void EncryptedSyncEngine::forgetConflict(const std::string& key) {
    loadState();
    std::erase_if(m_state.conflicts, [&](const SyncConflict& c) { return c.key == key; });
    saveState();
}

void EncryptedSyncEngine::saveState() {
    std::string text = encodeSyncState(m_state);
    m_folder.writeText(kStateDocument, text);
    m_savedText = std::move(text);
}

bool EncryptedSyncEngine::isOn() const {
    return m_state.on && m_keys.has_value();
}

ServiceSession EncryptedSyncEngine::openSession(const std::string& server, const std::string& account) {
    ServiceSession s{*m_transport, serviceBase(server), {}};
    const std::string device = deviceId(*m_secure);
    appendJsonString(s.common, "account");
    s.common += ':';
    appendJsonString(s.common, account);
    s.common += ",\"device_id\":";
    appendJsonString(s.common, device);
    s.common += ",\"app\":";
    appendJsonString(s.common, m_appId);
    return s;
}

void EncryptedSyncEngine::enable(const SyncEnableArgs& args) {
    keepSecretsOutOfCoreDumps();
    loadState();
    checkSyncPassword(args.password);
    if (args.newPassword) checkNewSyncPassword(args.password);
    serviceBase(args.server); // a bad address is refused before anything is stored or sent
    if (args.account.empty()) throw SyncError(message::kEnterAccount);
    // Without a secure store the keys would have nowhere to go but a plain file: refuse now,
    // before the service is told anything.
    try {
        m_secure->writeSecure("qb.sync.probe.v1", "1");
        m_secure->deleteSecure("qb.sync.probe.v1");
    } catch (const SecureStoreError&) {
        throw SyncError(message::kNoSecureStore);
    }
    ServiceSession session = openSession(args.server, args.account);
    Json answer = session.send("state", "");
    requireStateAnswer(answer);
    std::optional<SyncKeys> keys;
    if (!flagMember(answer, "ready") || args.newPassword) {
        // Only the device that sets the password holds it to the stricter rule: another device
        // must still be able to join with the password that is already set.
        checkNewSyncPassword(args.password);
        const Bytes salt = newSyncSalt();
        keys = deriveSyncKeys(args.password, salt);
        std::string fields = "\"salt\":";
        appendJsonString(fields, base64Encode(salt));
        fields += ",\"verifier\":";
        appendJsonString(fields, makeVerifier(*keys));
        fields += args.newPassword ? ",\"reset\":true" : ",\"reset\":false";
        session.send("init", fields);
        answer = session.send("state", "");
        requireStateAnswer(answer);
    } else {
        const std::string* salt = textMember(answer, "salt");
        std::optional<Bytes> saltBytes = salt ? base64Decode(*salt) : std::nullopt;
        if (!saltBytes) throw SyncError(message::kWrongPassword);
        keys = deriveSyncKeys(args.password, *saltBytes);
    }
    // Whichever way this went, the service's verifier must open under these keys: when another
    // device initialised the account at the same moment, the service keeps its salt, and keys that
    // do not match it would seal records every other device silently skips.
    const std::string* verifier = textMember(answer, "verifier");
    if (!flagMember(answer, "ready") || !verifier || !verifierMatches(*keys, *verifier))
        throw SyncError(message::kWrongPassword);

    std::string recordText = base64Encode(keys->recordKey), tagText = base64Encode(keys->tagKey);
    struct Wiper {
        std::string& a;
        std::string& b;
        ~Wiper() {
            wipe(a);
            wipe(b);
        }
    } wiper{recordText, tagText};
    try {
        m_secure->writeSecure(kRecordKeyEntry, recordText);
        m_secure->writeSecure(kTagKeyEntry, tagText);
        m_secure->writeSecure(kServerEntry, args.server);
        m_secure->writeSecure(kAccountEntry, args.account);
    } catch (const SecureStoreError&) {
        for (const std::string* entry : {&kRecordKeyEntry, &kTagKeyEntry, &kAccountEntry}) {
            try {
                m_secure->deleteSecure(*entry);
            } catch (const SecureStoreError&) {
            }
        }
        throw SyncError(message::kNoSecureStore);
    }
    SyncState fresh;
    fresh.on = true;
    fresh.verifier = *verifier;
    SyncState previous = std::exchange(m_state, std::move(fresh));
    std::optional<SyncKeys> previousKeys = std::exchange(m_keys, std::move(keys));
    try {
        saveState();
    } catch (...) {
        m_state = std::move(previous);
        m_keys = std::move(previousKeys);
        throw;
    }
}

void EncryptedSyncEngine::disable() {
    m_state = SyncState{};
    m_keys.reset();
    // The state goes first: once it says off, keys left behind by a failing store are never used.
    saveState();
    for (const std::string* entry : {&kRecordKeyEntry, &kTagKeyEntry, &kAccountEntry})
        m_secure->deleteSecure(*entry);
}

void EncryptedSyncEngine::reset() {
    loadState();
    // Keys are stored only while sync is on. Off already, with no store to reach, there is
    // nothing to remove, and turning off must not report a failure.
    const bool hadKeys = m_state.on || m_keys.has_value();
    try {
        disable();
    } catch (const SecureStoreError&) {
        if (hadKeys)
            throw SyncError("Sync is off, but its keys could not be removed from the system's secure storage.");
    }
}

void EncryptedSyncEngine::recordUnexpectedFailure() {
    // On disk the state stays as the last completed run left it (what this run applied may not
    // have been written), with the failure noted; in memory the run's progress stays for the next
    // run to save.
    SyncState onDisk = parseSyncState(m_savedText);
    onDisk.error = message::kFailed;
    m_state.error = message::kFailed;
    try {
        std::string text = encodeSyncState(onDisk);
        m_folder.writeText(kStateDocument, text);
        m_savedText = std::move(text);
    } catch (...) {
        // The message still shows for this session.
    }
}

} // namespace tallivant::sync
