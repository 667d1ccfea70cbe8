// One sync run: pull what other devices changed, then push what changed here.
#include "core/errors.h"
#include "core/json.h"
#include "encrypted_sync_engine.h"
#include "service_session.h"

#include <unordered_map>
#include <unordered_set>

namespace tallivant::sync {

namespace {

// The documents that changed here since they were last exchanged, in the order they are pushed:
// changed local documents in local order, then documents deleted here in shadow order.
class Pending {
public:
    void add(const std::string& key) {
        m_index.emplace(key, m_keys.size());
        m_keys.push_back(key);
        m_live.push_back(true);
    }
    bool contains(const std::string& key) const { return m_index.count(key) > 0; }
    void remove(const std::string& key) {
        auto it = m_index.find(key);
        if (it == m_index.end()) return;
        m_live[it->second] = false;
        m_index.erase(it);
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            if (m_live[i]) out.push_back(m_keys[i]);
        return out;
    }

private:
    std::vector<std::string> m_keys;
    std::vector<bool> m_live;
    std::unordered_map<std::string, std::size_t> m_index;
};

// Keys in the order they joined, with constant-time membership.
class KeySet {
public:
    explicit KeySet(const std::vector<std::string>& keys) {
        for (const auto& k : keys)
            insert(k);
    }
    bool contains(const std::string& key) const { return m_set.count(key) > 0; }
    void insert(const std::string& key) {
        if (m_set.insert(key).second) m_order.push_back(key);
    }
    void erase(const std::string& key) { m_set.erase(key); }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& k : m_order)
            if (m_set.count(k)) out.push_back(k);
        return out;
    }

private:
    std::vector<std::string> m_order;
    std::unordered_set<std::string> m_set;
};

const std::string* textOf(const Json& object, std::string_view key) {
    const Json* v = object.member(key);
    return v && v->isString() ? &std::get<std::string>(v->data) : nullptr;
}

} // namespace

int EncryptedSyncEngine::run(StoreAdapter& store) {
    loadState();
    if (!isOn()) return 0;
    const std::optional<std::string> server = m_secure->readSecure(kServerEntry);
    const std::optional<std::string> account = m_secure->readSecure(kAccountEntry);
    if (!server || !account || account->empty()) {
        m_state.error = message::kNoAccount;
        saveState();
        throw SyncError(message::kNoAccount);
    }
    int taken = 0;
    KeySet adopt(m_state.adopt);
    try {
        ServiceSession session = openSession(*server, *account);
        const SyncKeys& keys = *m_keys;

        // What is here now, and what of it changed since it was last exchanged.
        const std::vector<std::pair<std::string, std::string>> local = store.snapshot();
        std::unordered_map<std::string_view, const std::string*> localText;
        localText.reserve(local.size());
        Pending pending;
        for (const auto& [key, text] : local) {
            localText.emplace(key, &text);
            const std::string* known = m_state.shadow.find(key);
            if (!known || *known != contentFingerprint(text)) pending.add(key);
        }
        for (const std::string& key : m_state.shadow.keys())
            if (!localText.count(key)) pending.add(key);

        const bool firstRun = !m_state.joined;

        // Pull, page by page.
        for (bool more = true; more;) {
            Json answer = session.send("pull", "\"since\":" + std::to_string(m_state.cursor));
            const std::string* verifier = textOf(answer, "verifier");
            if (verifier && m_state.verifier && *verifier != *m_state.verifier) {
                disable();
                throw SyncError(message::kPasswordChanged);
            }
            if (const Json* items = answer.member("items"); items && items->isArray()) {
                for (const Json& item : items->array()) {
                    if (!item.isObject()) continue;
                    const std::string* blob = textOf(item, "blob");
                    std::optional<std::string> opened = blob ? openText(keys, *blob) : std::nullopt;
                    if (!opened) continue; // another key or damaged: not ours to read
                    std::optional<Json> payload = parseJson(*opened);
                    const std::string* key = payload && payload->isObject() ? textOf(*payload, "key") : nullptr;
                    if (!key) throw std::runtime_error("a pulled document is not a keyed JSON object");
                    if (pending.contains(*key) && !adopt.contains(*key) && !firstRun) continue;
                    pending.remove(*key);
                    adopt.erase(*key);
                    const Json* del = item.member("del");
                    const bool deleted = del && std::holds_alternative<bool>(del->data) && std::get<bool>(del->data);
                    std::optional<std::string> text;
                    if (!deleted)
                        if (const std::string* json = textOf(*payload, "json")) text = *json;
                    store.applyRemote(*key, text);
                    if (text)
                        m_state.shadow.set(*key, contentFingerprint(*text));
                    else
                        m_state.shadow.erase(*key);
                    ++taken;
                }
            }
            const Json* seq = answer.member("seq");
            if (seq && std::holds_alternative<std::int64_t>(seq->data))
                m_state.cursor = std::get<std::int64_t>(seq->data);
            const Json* moreFlag = answer.member("more");
            more = moreFlag && std::holds_alternative<bool>(moreFlag->data) && std::get<bool>(moreFlag->data);
        }

        // Push in chunks.
        const std::vector<std::string> toPush = pending.keys();
        for (std::size_t start = 0; start < toPush.size(); start += kPushChunk) {
            const std::size_t end = std::min(toPush.size(), start + kPushChunk);
            std::vector<std::string> tags;
            std::string items = "\"items\":[";
            for (std::size_t i = start; i < end; ++i) {
                const std::string& key = toPush[i];
                auto found = localText.find(key);
                const std::string* text = found == localText.end() ? nullptr : found->second;
                std::string payload = "{\"key\":";
                appendJsonString(payload, key);
                payload += ",\"json\":";
                if (text)
                    appendJsonString(payload, *text);
                else
                    payload += "null";
                payload += '}';
                tags.push_back(documentTag(keys, key));
                if (i > start) items += ',';
                items += "{\"k\":\"" + tags.back() + "\",\"rev\":" + std::to_string(nextRevision()) +
                         ",\"del\":" + (text ? "false" : "true") + ",\"blob\":";
                appendJsonString(items, sealText(keys, payload));
                items += '}';
            }
            items += ']';
            Json answer = session.send("push", items);
            std::unordered_set<std::string> accepted;
            if (const Json* list = answer.member("accepted"); list && list->isArray())
                for (const Json& tag : list->array())
                    if (tag.isString()) accepted.insert(std::get<std::string>(tag.data));
            bool all = true;
            for (std::size_t i = start; i < end; ++i) {
                const std::string& key = toPush[i];
                if (!accepted.count(tags[i - start])) {
                    adopt.insert(key);
                    m_state.cursor = 0;
                    all = false;
                    continue;
                }
                auto found = localText.find(key);
                if (found == localText.end())
                    m_state.shadow.erase(key);
                else
                    m_state.shadow.set(key, contentFingerprint(*found->second));
            }
            const Json* seq = answer.member("seq");
            if (all && seq && std::holds_alternative<std::int64_t>(seq->data)) {
                const std::int64_t s = std::get<std::int64_t>(seq->data);
                // Nobody else wrote in between, so these items need not come back in the next pull.
                if (m_state.cursor == s - static_cast<std::int64_t>(end - start)) m_state.cursor = s;
            }
        }

        if (taken > 0) store.persistApplied();
        m_state.adopt = adopt.keys();
        m_state.joined = true;
        m_state.last = nowMillis();
        m_state.error.reset();
        saveState();
        return taken;
    } catch (const SyncError& e) {
        // The shadow and cursor as far as the run got are kept, so what it applied is written
        // first. Should that fail, the state is not saved and the next run pulls them again.
        if (taken > 0) store.persistApplied();
        m_state.error = e.what();
        saveState();
        throw;
    }
}

} // namespace tallivant::sync
