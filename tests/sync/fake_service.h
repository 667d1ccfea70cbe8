/*
 * Carries out sync requests against public fields, so a test can drive the engine and also look at
 * or change what is stored. A transport parses the posted text and hands it to the service, which
 * records it, lets the hook step in and then branches on the operation. Pushes append under a
 * rising sequence number and pulls read from that same list, so several transports on one service
 * act as several devices. Nothing here locks, so calls must come one at a time.
 */
#pragma once

// The sync service in memory, behind the transport interface: what the engine's tests talk to.
// It numbers versions by a sequence, pages pulls, refuses a version whose revision is not above
// the stored one, and can be told to fail or to answer oddly.

#include "core/errors.h"
#include "core/json.h"
#include "sync/sync_transport.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tallivant::test {

class FakeService {
public:
    struct Version {
        std::int64_t seq;
        std::string k;
        std::int64_t rev;
        bool del;
        std::string blob;
    };
    std::optional<std::string> salt, verifier;
    std::int64_t seq = 0;
    // Kept in ascending seq, with one entry per k: a push erases the old entry and appends the new
    // one. Pull relies on that order, so a test that fills this by hand must keep it.
    std::vector<Version> versions;
    std::size_t page = 100;
    std::vector<Json> requests; // every body, in order
    std::vector<std::string> operations;
    // Called before a request is carried out; may throw (a lost connection) or give an answer to
    // send instead.
    std::function<std::optional<sync::SyncAnswer>(const std::string& op, const Json& body)> before;
    // Tags that this service refuses whatever their revision.
    std::vector<std::string> refuse;

    sync::SyncAnswer handle(const std::string& op, const Json& body) {
        // Recorded before the hook runs, so a request that the hook fails is still counted.
        requests.push_back(body);
        operations.push_back(op);
        if (before)
            if (auto answer = before(op, body)) return *answer;
        if (op == "state") {
            std::string out = std::string("{\"ready\":") + (verifier ? "true" : "false");
            if (salt) out += ",\"salt\":\"" + *salt + "\",\"verifier\":\"" + *verifier + "\"";
            return {200, out + "}"};
        }
        if (op == "init") {
            const bool reset = flag(body, "reset");
            if (verifier && !reset) return {200, "{}"}; // the first initialisation stands
            salt = text(body, "salt");
            verifier = text(body, "verifier");
            // seq is not set back, so versions pushed after a reset still get numbers above any
            // that were handed out before it.
            if (reset) versions.clear();
            return {200, "{}"};
        }
        if (op == "pull") {
            const std::int64_t since = std::get<std::int64_t>(body.member("since")->data);
            std::string items;
            std::size_t n = 0, newer = 0;
            std::int64_t last = seq;
            for (const Version& v : versions) {
                if (v.seq <= since) continue;
                ++newer;
                // Past a full page the loop goes on only to count. With page 2, versions 1 to 5
                // and since 0, items 1 and 2 go out with seq 2 and more true, as newer is 5 and n
                // is 2. Asking again from 2 and then from 4 ends with item 5 and more false.
                if (n == page) continue;
                if (n++) items += ',';
                items += "{\"seq\":" + std::to_string(v.seq) + ",\"k\":\"" + v.k +
                         "\",\"rev\":" + std::to_string(v.rev) + ",\"del\":" + (v.del ? "true" : "false") +
                         ",\"blob\":\"" + v.blob + "\"}";
                last = v.seq;
            }
            std::string out = "{\"items\":[" + items + "],\"seq\":" + std::to_string(last) +
                              ",\"more\":" + (newer > n ? "true" : "false");
            if (verifier) out += ",\"verifier\":\"" + *verifier + "\"";
            return {200, out + "}"};
        }
        if (op == "push") {
            std::string accepted;
            for (const Json& item : body.member("items")->array()) {
                const std::string k = *text(item, "k");
                const std::int64_t rev = std::get<std::int64_t>(item.member("rev")->data);
                if (std::find(refuse.begin(), refuse.end(), k) != refuse.end()) continue;
                auto old = std::find_if(versions.begin(), versions.end(), [&](auto& v) { return v.k == k; });
                if (old != versions.end()) {
                    // An equal revision loses too: with 3 stored, a pushed 3 is left out of the
                    // accepted list and a 4 replaces it under a new seq.
                    if (old->rev >= rev) continue;
                    versions.erase(old);
                }
                versions.push_back({++seq, k, rev, flag(item, "del"), *text(item, "blob")});
                if (!accepted.empty()) accepted += ',';
                accepted += "\"" + k + "\"";
            }
            return {200, "{\"accepted\":[" + accepted + "],\"seq\":" + std::to_string(seq) + "}"};
        }
        return {404, "{\"error\":\"Unknown operation.\"}"};
    }

    std::size_t count(const std::string& op) const {
        return static_cast<std::size_t>(std::count(operations.begin(), operations.end(), op));
    }

private:
    // A missing member and one that is not a text both give nothing. Push dereferences the result
    // for k and blob, so an item must carry both as texts.
    static std::optional<std::string> text(const Json& o, std::string_view key) {
        const Json* v = o.member(key);
        if (!v || !v->isString()) return std::nullopt;
        return std::get<std::string>(v->data);
    }
    static bool flag(const Json& o, std::string_view key) {
        const Json* v = o.member(key);
        return v && std::holds_alternative<bool>(v->data) && std::get<bool>(v->data);
    }
};

// The transport of one device to the shared fake service.
class FakeTransport : public sync::SyncTransport {
public:
    explicit FakeTransport(FakeService& service)
        : m_service(service) {}
    sync::SyncAnswer post(const std::string& url, const std::string& body) override {
        // The operation is what follows the last slash: ".../api/sync/push" gives "push".
        const std::string op = url.substr(url.rfind('/') + 1);
        std::optional<Json> json = parseJson(body);
        if (!json || !json->isObject()) throw std::logic_error("the engine sent a body that is not a JSON object");
        return m_service.handle(op, *json);
    }

private:
    FakeService& m_service;
};

} // namespace tallivant::test
