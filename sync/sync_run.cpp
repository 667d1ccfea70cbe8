// One sync run: pull what other devices changed, then push what changed here.
#include "core/errors.h"
#include "core/json.h"
#include "encrypted_sync_engine.h"
#include "service_session.h"

#include <deque>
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

std::string textOrEmpty(const Json& object, std::string_view key) {
    const std::string* text = textOf(object, key);
    return text ? *text : std::string();
}

const std::int64_t* integerOf(const Json& object, std::string_view key) {
    const Json* v = object.member(key);
    return v ? std::get_if<std::int64_t>(&v->data) : nullptr;
}

// The record number a document's text holds, if any. Most documents (attendance, settings) hold
// none, which a plain search tells before anything is parsed.
std::optional<std::string> numberIn(const std::string& text) {
    if (text.find("\"number\"") == std::string::npos) return std::nullopt;
    std::optional<Json> json = parseJson(text);
    const std::string* number = json && json->isObject() ? textOf(*json, "number") : nullptr;
    if (!number || number->empty()) return std::nullopt;
    return *number;
}

} // namespace

// A pulled version of a record gives it another number than it has here: the user is told, since
// a number is what people know a record by (another device settled two records with one number).
void EncryptedSyncEngine::noteNewNumber(const std::string& key, const std::string& here, const std::string& pulled) {
    std::optional<std::string> from = numberIn(here);
    if (!from) return;
    std::optional<std::string> to = numberIn(pulled);
    if (!to || *to == *from) return;
    SyncConflict notice;
    notice.key = key;
    notice.kind = SyncConflict::Kind::renumbered;
    notice.from = std::move(*from);
    notice.to = std::move(*to);
    notice.at = nowMillis();
    noteConflict(std::move(notice));
}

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
        std::vector<std::string> arrived; // keys of the documents the pull put into the store
        int tampered = 0;
        bool tooLarge = false;

        // Pull, page by page.
        int stillPages = 0;
        for (bool more = true; more;) {
            const std::int64_t since = m_state.cursor;
            auto takeItem = [&](const Json& item) {
                const std::string* blob = item.isObject() ? textOf(item, "blob") : nullptr;
                const std::int64_t* rev = item.isObject() ? integerOf(item, "rev") : nullptr;
                if (!blob || !rev) throw SyncError(message::kIncomplete);
                std::optional<std::string> opened = openText(keys, *blob);
                if (!opened) return; // another key or damaged: not ours to read
                std::optional<Json> payload = parseJson(*opened);
                const std::string* key = payload && payload->isObject() ? textOf(*payload, "key") : nullptr;
                const Json* json = key ? payload->member("json") : nullptr;
                if (!key || !json || !(json->isString() || std::holds_alternative<std::monostate>(json->data)))
                    throw std::runtime_error("a pulled document is not a keyed JSON object");
                // Only what is sealed decides: the text (null for a deletion) and the revision.
                // The outer fields are the service's to read and anyone's to change.
                std::optional<std::string> text;
                if (json->isString()) text = std::get<std::string>(json->data);
                const std::int64_t* sealedRev = integerOf(*payload, "rev");
                const Json* del = item.member("del");
                const bool saysDeleted = del && std::holds_alternative<bool>(del->data) && std::get<bool>(del->data);
                const std::int64_t* itemSeq = integerOf(item, "seq");
                // New to this device, or history pulled again after the cursor went back.
                const bool isNew = itemSeq ? *itemSeq > m_state.high : since >= m_state.high;
                auto held = m_state.revs.find(*key);
                bool forged = saysDeleted != !text || documentTag(keys, *key) != textOrEmpty(item, "k") ||
                              (sealedRev && *sealedRev != *rev);
                bool old = false;
                if (!forged && held != m_state.revs.end()) {
                    // A version without a sealed revision comes from a device on an older build;
                    // once this device knows a sealed revision of the document, such a version
                    // can be an old copy as well as a new one, and is not taken.
                    old = !sealedRev || *sealedRev < held->second;
                    forged = old && isNew;
                }
                if (forged) {
                    ++tampered;
                    return;
                }
                if (old) return; // an older version seen again: what is here is newer
                if (sealedRev) m_state.revs[*key] = std::max(*sealedRev, held == m_state.revs.end() ? 0 : held->second);
                // Changed here too and not yet sent: one version is set aside, and the user is told.
                std::optional<std::string> mine;
                const bool changedHere = pending.contains(*key);
                if (changedHere) {
                    auto found = localText.find(*key);
                    if (found != localText.end()) mine = *found->second;
                }
                if (changedHere && mine != text && !firstRun) {
                    const bool keepMine = !adopt.contains(*key);
                    noteConflict({*key, mine, text, keepMine, nowMillis()});
                }
                if (changedHere && !adopt.contains(*key) && !firstRun) return;
                pending.remove(*key);
                adopt.erase(*key);
                if (text)
                    if (auto here = localText.find(*key); here != localText.end())
                        noteNewNumber(*key, *here->second, *text);
                store.applyRemote(*key, text);
                if (text) arrived.push_back(*key);
                if (text)
                    m_state.shadow.set(*key, contentFingerprint(*text));
                else
                    m_state.shadow.erase(*key);
                ++taken;
            };
            // Items are taken as they arrive, so that a page is never held whole; its other
            // members come at the end.
            PullReader reader(takeItem, kMaxPulledItemBytes);
            Json answer = session.sendStreaming("pull", "\"since\":" + std::to_string(since), reader);
            const std::string* verifier = textOf(answer, "verifier");
            if (verifier && m_state.verifier && *verifier != *m_state.verifier) {
                disable();
                throw SyncError(message::kPasswordChanged);
            }
            const Json* items = answer.member("items");
            const std::int64_t* seq = integerOf(answer, "seq");
            const Json* moreFlag = answer.member("more");
            if (!items || !items->isArray() || !seq || !moreFlag || !std::holds_alternative<bool>(moreFlag->data))
                throw SyncError(message::kIncomplete);
            // Items the reader did not take as they came (written in a way it does not look for).
            for (const Json& item : items->array())
                takeItem(item);

            // The cursor only goes forward; a page that does not move it yet promises more is
            // allowed a few times (a service catching up), not for ever.
            more = std::get<bool>(moreFlag->data);
            if (*seq > since) {
                m_state.cursor = *seq;
                m_state.high = std::max(m_state.high, *seq);
                stillPages = 0;
            } else if (more && ++stillPages >= kMaxStillPages) {
                throw SyncError(message::kIncomplete);
            }
        }

        // What arrived may clash with what is here (two devices gave out one record number): the
        // store mends it, and the mended documents go out with this run's changes.
        std::deque<std::pair<std::string, std::string>> settled;
        if (!arrived.empty()) {
            Settled outcome = store.settleArrived(arrived);
            for (Renumbered& r : outcome.renumbered) {
                SyncConflict notice;
                notice.key = std::move(r.key);
                notice.kind = SyncConflict::Kind::renumbered;
                notice.from = std::move(r.from);
                notice.to = std::move(r.to);
                notice.at = nowMillis();
                noteConflict(std::move(notice));
            }
            for (auto& doc : outcome.changed) {
                settled.push_back(std::move(doc));
                localText.insert_or_assign(std::string_view(settled.back().first), &settled.back().second);
                if (!pending.contains(settled.back().first)) pending.add(settled.back().first);
            }
        }

        // Push in requests of at most kPushChunk items and kPushBytes bytes.
        const std::vector<std::string> toPush = pending.keys();
        for (std::size_t start = 0; start < toPush.size();) {
            std::vector<std::string> keysOfPush;
            std::vector<std::string> tags;
            std::vector<std::int64_t> revisions;
            std::string items = "\"items\":[";
            std::size_t next = start;
            for (; next < toPush.size() && keysOfPush.size() < kPushChunk; ++next) {
                const std::string& key = toPush[next];
                auto found = localText.find(key);
                const std::string* text = found == localText.end() ? nullptr : found->second;
                const std::int64_t rev = nextRevision(key);
                std::string payload = "{\"key\":";
                appendJsonString(payload, key);
                payload += ",\"json\":";
                if (text)
                    appendJsonString(payload, *text);
                else
                    payload += "null";
                payload += ",\"rev\":" + std::to_string(rev) + '}';
                const std::string tag = documentTag(keys, key);
                std::string item = "{\"k\":\"" + tag + "\",\"rev\":" + std::to_string(rev) +
                                   ",\"del\":" + (text ? "false" : "true") + ",\"blob\":";
                appendJsonString(item, sealText(keys, payload));
                item += '}';
                if (item.size() + 1024 > kPushBytes) {
                    // No push could carry it; it stays pending while the rest goes.
                    tooLarge = true;
                    continue;
                }
                if (!keysOfPush.empty() && items.size() + item.size() + 1024 > kPushBytes) break;
                if (!keysOfPush.empty()) items += ',';
                items += item;
                keysOfPush.push_back(key);
                tags.push_back(tag);
                revisions.push_back(rev);
            }
            start = next;
            if (keysOfPush.empty()) continue;
            items += ']';
            Json answer = session.send("push", items);
            const Json* list = answer.member("accepted");
            const std::int64_t* seq = integerOf(answer, "seq");
            if (!list || !list->isArray() || !seq) throw SyncError(message::kIncomplete);
            std::unordered_set<std::string> accepted;
            for (const Json& tag : list->array())
                if (tag.isString()) accepted.insert(std::get<std::string>(tag.data));
            bool all = true;
            for (std::size_t i = 0; i < keysOfPush.size(); ++i) {
                const std::string& key = keysOfPush[i];
                if (!accepted.count(tags[i])) {
                    adopt.insert(key);
                    m_state.cursor = 0;
                    all = false;
                    continue;
                }
                m_state.revs[key] = std::max(m_state.revs[key], revisions[i]);
                auto found = localText.find(key);
                if (found == localText.end())
                    m_state.shadow.erase(key);
                else
                    m_state.shadow.set(key, contentFingerprint(*found->second));
            }
            // Nobody else wrote in between, so these items need not come back in the next pull.
            if (all && m_state.cursor == *seq - static_cast<std::int64_t>(keysOfPush.size())) {
                m_state.cursor = *seq;
                m_state.high = std::max(m_state.high, *seq);
            }
        }

        if (taken > 0) store.persistApplied();
        m_state.adopt = adopt.keys();
        m_state.joined = true;
        m_state.last = nowMillis();
        m_state.error.reset();
        // The run is complete as far as it could go; what could not be taken or sent is said.
        if (tampered > 0) throw SyncError(message::kTampered);
        if (tooLarge) throw SyncError(message::kTooLarge);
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
