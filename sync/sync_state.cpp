/*
 * Keeps the fingerprints of the last exchanged versions in arrival order, and turns the whole sync
 * state into JSON text and back. Reading starts from an empty state and fills in each field that
 * has the right type. Writing builds the text by hand in a fixed field order; with sync off it
 * writes only the last run's time and message, so cursor, shadow, revisions and conflicts are gone
 * after that.
 */
#include "sync_state.h"

#include "core/json.h"

#include <algorithm>

namespace tallivant::sync {

// The pointer leads into the map: it stays good while other keys come and go, and ends when this
// key is erased.
const std::string* Shadow::find(const std::string& key) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second.fingerprint;
}

void Shadow::set(const std::string& key, std::string fingerprint) {
    // An existing key keeps its place and only its fingerprint changes: setting a, b, then a again
    // leaves a at 0, b at 1 and m_next at 2. A key erased and set again goes to the end.
    auto [it, added] = m_entries.try_emplace(key, Entry{std::string(), m_next});
    if (added) ++m_next;
    it->second.fingerprint = std::move(fingerprint);
}

void Shadow::erase(const std::string& key) {
    m_entries.erase(key);
}

std::vector<std::string> Shadow::keys() const {
    // The map iterates in no set order, so the entries are sorted by arrival number; m_next only
    // grows, so no two are equal. Sorting pointers spares copying the fingerprints, but each call
    // costs a full sort.
    std::vector<const std::pair<const std::string, Entry>*> all;
    all.reserve(m_entries.size());
    for (const auto& e : m_entries)
        all.push_back(&e);
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->second.order < b->second.order; });
    std::vector<std::string> out;
    out.reserve(all.size());
    for (auto* e : all)
        out.push_back(e->first);
    return out;
}

namespace {

// Null both for a missing member and for one that is not a string. The result points into
// `object`, so callers copy the string while that lives.
const std::string* text(const Json& object, std::string_view key) {
    const Json* v = object.member(key);
    return v && v->isString() ? &std::get<std::string>(v->data) : nullptr;
}

std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
    const Json* v = object.member(key);
    if (!v) return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(&v->data)) return *i;
    return std::nullopt;
}

bool flag(const Json& object, std::string_view key) {
    const Json* v = object.member(key);
    const bool* b = v ? std::get_if<bool>(&v->data) : nullptr;
    return b && *b;
}

} // namespace

SyncState parseSyncState(std::string_view source) {
    SyncState state;
    std::optional<Json> json = parseJson(source);
    if (!json || !json->isObject()) return state;
    state.on = flag(*json, "on");
    if (auto* v = text(*json, "v")) state.verifier = *v;
    state.cursor = integer(*json, "cursor").value_or(0);
    // A bad entry is skipped by itself and the rest of the shadow still loads. Each set hands out
    // the next arrival number, so the order of reading becomes the order of keys().
    if (const Json* shadow = json->member("shadow"); shadow && shadow->isObject())
        for (const auto& [key, value] : shadow->object())
            if (value.isString()) state.shadow.set(key, std::get<std::string>(value.data));
    if (const Json* adopt = json->member("adopt"); adopt && adopt->isArray())
        for (const Json& key : adopt->array())
            if (key.isString()) state.adopt.push_back(std::get<std::string>(key.data));
    if (const Json* revs = json->member("revs"); revs && revs->isObject())
        for (const auto& [key, value] : revs->object())
            if (const auto* rev = std::get_if<std::int64_t>(&value.data)) state.revs[key] = *rev;
    state.high = integer(*json, "high").value_or(0);
    if (const Json* conflicts = json->member("conflicts"); conflicts && conflicts->isArray())
        for (const Json& c : conflicts->array()) {
            // A conflict without a string key names no document and is dropped. The null that
            // encodeSyncState writes for an absent side is not a string, so that side stays unset.
            const std::string* key = c.isObject() ? text(c, "key") : nullptr;
            if (!key) continue;
            SyncConflict conflict;
            conflict.key = *key;
            if (auto* mine = text(c, "mine")) conflict.mine = *mine;
            if (auto* theirs = text(c, "theirs")) conflict.theirs = *theirs;
            conflict.keptMine = flag(c, "keptMine");
            if (const std::string* kind = text(c, "kind"); kind && *kind == "renumbered") {
                conflict.kind = SyncConflict::Kind::renumbered;
                if (auto* from = text(c, "from")) conflict.from = *from;
                if (auto* to = text(c, "to")) conflict.to = *to;
            }
            conflict.at = integer(c, "at").value_or(0);
            state.conflicts.push_back(std::move(conflict));
        }
    state.joined = flag(*json, "joined");
    state.last = integer(*json, "last");
    if (auto* e = text(*json, "error")) state.error = *e;
    // encodeSyncState has no field for these two, so a save after loading drops them from the
    // document; they must be taken from the state before that.
    if (auto* k = text(*json, "k")) state.oldRecordKey = *k;
    if (auto* m = text(*json, "m")) state.oldTagKey = *m;
    return state;
}

std::string encodeSyncState(const SyncState& state) {
    std::string out = "{";
    auto field = [&](std::string_view name) {
        // Anything past the opening brace means a field is already there and a comma is due.
        if (out.size() > 1) out += ',';
        appendJsonString(out, name);
        out += ':';
    };
    if (state.on) {
        field("on");
        out += "true";
        if (state.verifier) {
            field("v");
            appendJsonString(out, *state.verifier);
        }
        field("cursor");
        out += std::to_string(state.cursor);
        field("shadow");
        out += '{';
        bool first = true;
        for (const std::string& key : state.shadow.keys()) {
            if (!first) out += ',';
            first = false;
            appendJsonString(out, key);
            out += ':';
            // The key came from keys() of the same state, so find cannot return null here.
            appendJsonString(out, *state.shadow.find(key));
        }
        out += '}';
        field("adopt");
        out += '[';
        for (std::size_t i = 0; i < state.adopt.size(); ++i) {
            if (i) out += ',';
            appendJsonString(out, state.adopt[i]);
        }
        out += ']';
        if (!state.revs.empty()) {
            // In shadow order where there is one, so that the same state gives the same text.
            field("revs");
            out += '{';
            bool firstRev = true;
            std::vector<std::string> keys = state.shadow.keys();
            std::vector<std::string> rest;
            // Revisions of documents outside the shadow come after it, sorted by key: with shadow
            // order b, a and revisions for d, c, a, b the text lists b, a, c, d.
            for (const auto& entry : state.revs)
                if (!state.shadow.find(entry.first)) rest.push_back(entry.first);
            std::sort(rest.begin(), rest.end());
            keys.insert(keys.end(), rest.begin(), rest.end());
            for (const std::string& key : keys) {
                auto it = state.revs.find(key);
                if (it == state.revs.end()) continue;
                if (!firstRev) out += ',';
                firstRev = false;
                appendJsonString(out, key);
                out += ':' + std::to_string(it->second);
            }
            out += '}';
        }
        // Left out at zero, which is what parseSyncState gives for a missing field.
        if (state.high > 0) {
            field("high");
            out += std::to_string(state.high);
        }
        if (!state.conflicts.empty()) {
            field("conflicts");
            out += '[';
            for (std::size_t i = 0; i < state.conflicts.size(); ++i) {
                const SyncConflict& c = state.conflicts[i];
                if (i) out += ',';
                out += "{\"key\":";
                appendJsonString(out, c.key);
                out += ",\"mine\":";
                if (c.mine)
                    appendJsonString(out, *c.mine);
                else
                    out += "null";
                out += ",\"theirs\":";
                if (c.theirs)
                    appendJsonString(out, *c.theirs);
                else
                    out += "null";
                out +=
                    std::string(",\"keptMine\":") + (c.keptMine ? "true" : "false") + ",\"at\":" + std::to_string(c.at);
                // Only this kind is written; for any other, parseSyncState leaves the default of
                // SyncConflict.
                if (c.kind == SyncConflict::Kind::renumbered) {
                    out += ",\"kind\":\"renumbered\",\"from\":";
                    appendJsonString(out, c.from);
                    out += ",\"to\":";
                    appendJsonString(out, c.to);
                }
                out += '}';
            }
            out += ']';
        }
        if (state.joined) {
            field("joined");
            out += "true";
        }
    }
    // Outside the block above, so that the message that turned sync off can still be shown after
    // the state is loaded again.
    if (state.last) {
        field("last");
        out += std::to_string(*state.last);
    }
    if (state.error) {
        field("error");
        appendJsonString(out, *state.error);
    }
    out += '}';
    return out;
}

} // namespace tallivant::sync
