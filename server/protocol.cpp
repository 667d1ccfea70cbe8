/*
 * Turns a posted JSON body into a store call, and the store's answer back into JSON with a status
 * code. handleOperation checks the operation, the body, the account and the names in that order,
 * then hands over to one of four helpers, which reads its own fields and makes a single call on
 * the store. Fields are read through pointers into the parsed request, so the request has to
 * outlive the helper's work. Refusals come back as ordinary replies, while a StoreError passes
 * through to the caller.
 */
#include "protocol.h"

#include "accounts.h"
#include "core/json.h"

namespace tallivant::server {

namespace {

// Bounds on what the service stores per field; the client's values are far shorter (a tag is 64
// hexadecimal digits, the app "tallivant").
constexpr std::size_t kMaxNameBytes = 200;
// A push item whose tag is longer is skipped on its own; the rest of the push still goes through.
constexpr std::size_t kMaxTagBytes = 256;
constexpr std::size_t kMaxSecretBytes = 1024; // salt and verifier

// A missing key and a value of another type both give null. The pointer refers into the object and
// is good only while that member stays unchanged.
const std::string* textOf(const Json& object, std::string_view key) {
    const Json* member = object.member(key);
    return member && member->isString() ? &std::get<std::string>(member->data) : nullptr;
}

// Text such as "3" is not converted; it gives null just as a missing key does.
const std::int64_t* integerOf(const Json& object, std::string_view key) {
    const Json* member = object.member(key);
    return member ? std::get_if<std::int64_t>(&member->data) : nullptr;
}

// The blobs are moved out of the parsed request rather than copied: a push is megabytes of them.
Json* mutableMember(Json& object, std::string_view key) {
    // The first member of that name wins. Callers make sure beforehand that the value is an
    // object.
    for (auto& [name, value] : object.object())
        if (name == key) return &value;
    return nullptr;
}

// Only a JSON true counts: a missing key, null or the text "true" all read as false, so a
// malformed "reset" cannot wipe a space.
bool flagOf(const Json& object, std::string_view key) {
    const Json* member = object.member(key);
    const bool* flag = member ? std::get_if<bool>(&member->data) : nullptr;
    return flag && *flag;
}

void appendTextOrNull(std::string& out, const std::optional<std::string>& text) {
    if (text)
        appendJsonString(out, *text);
    else
        out += "null";
}

Reply state(SyncStore& store, std::int64_t account, const std::string& app) {
    const SpaceState s = store.state(account, app);
    std::string body = std::string("{\"ready\":") + (s.ready ? "true" : "false") + ",\"salt\":";
    // Before the first init the whole answer is {"ready":false,"salt":null,"verifier":null}.
    appendTextOrNull(body, s.ready ? std::optional(s.salt) : std::nullopt);
    body += ",\"verifier\":";
    appendTextOrNull(body, s.ready ? std::optional(s.verifier) : std::nullopt);
    body += '}';
    return {200, body};
}

Reply init(SyncStore& store, std::int64_t account, const std::string& app, const Json& request) {
    const std::string* salt = textOf(request, "salt");
    const std::string* verifier = textOf(request, "verifier");
    // Sizes count bytes: 1024 passes, 1025 is refused.
    if (!salt || !verifier || salt->empty() || verifier->empty() || salt->size() > kMaxSecretBytes ||
        verifier->size() > kMaxSecretBytes)
        return refusal(400, "The request to set up sync lacks the password's salt or verifier.");
    // The reply is the same whether the store took these values or kept earlier ones; the "state"
    // operation shows which ones stand.
    store.init(account, app, *salt, *verifier, flagOf(request, "reset"));
    return {200, "{}"};
}

Reply pull(SyncStore& store, std::int64_t account, const std::string& app, const Json& request) {
    std::int64_t since = 0;
    // Without "since" the pull starts from the beginning; a "since" that is present but not an
    // integer is refused rather than read as 0.
    if (const Json* member = request.member("since")) {
        const std::int64_t* value = std::get_if<std::int64_t>(&member->data);
        if (!value) return refusal(400, "The request to fetch changes does not say where to start.");
        since = *value;
    }
    const PullPage page = store.pull(account, app, since, kPageSize, kPageBytes);
    std::string body = "{\"verifier\":";
    appendTextOrNull(body, page.verifier);
    body += ",\"items\":[";
    bool first = true;
    for (const StoredItem& item : page.items) {
        if (!first) body += ',';
        first = false;
        // "seq" lets a device tell a version new to it from one it is sent again after going back.
        body += "{\"seq\":" + std::to_string(item.seq) + ",\"k\":";
        appendJsonString(body, item.version.tag);
        body += ",\"rev\":" + std::to_string(item.version.rev) + ",\"del\":" + (item.version.del ? "true" : "false") +
                ",\"blob\":";
        appendJsonString(body, item.version.blob);
        body += '}';
    }
    // "seq" is what the client sends as the next "since": a page ending at item 140 with "more"
    // true is continued by a pull since 140.
    body += "],\"seq\":" + std::to_string(page.seq) + ",\"more\":" + (page.more ? "true" : "false") + '}';
    return {200, body};
}

Reply push(SyncStore& store, std::int64_t account, const std::string& app, Json& request) {
    Json* list = mutableMember(request, "items");
    if (!list || !list->isArray()) return refusal(400, "The request to send changes holds no list of items.");
    // The message spells out the limit, so it has to change together with kMaxPushItems.
    if (list->array().size() > kMaxPushItems) return refusal(400, "A push holds at most 150 items.");
    std::vector<ItemVersion> items;
    items.reserve(list->array().size());
    // An item that is not well formed is left out, and so reported as not stored.
    for (Json& item : list->array()) {
        if (!item.isObject()) continue;
        const std::string* tag = textOf(item, "k");
        const std::int64_t* rev = integerOf(item, "rev");
        Json* blobMember = mutableMember(item, "blob");
        std::string* blob = blobMember ? std::get_if<std::string>(&blobMember->data) : nullptr;
        // All checks come before the move below, so a skipped item keeps its blob.
        if (!tag || tag->empty() || tag->size() > kMaxTagBytes || !rev || !blob) continue;
        items.push_back({*tag, *rev, flagOf(item, "del"), std::move(*blob)});
    }
    const std::optional<PushResult> result = store.push(account, app, items);
    // An empty result means the space has no verifier yet, which differs from a push where nothing
    // was accepted: that one answers 200 with an empty list.
    if (!result)
        return refusal(409, "Sync has not been set up for this account yet. Turn sync on again on this device.");
    std::string body = "{\"accepted\":[";
    for (std::size_t i = 0; i < result->accepted.size(); ++i) {
        if (i > 0) body += ',';
        appendJsonString(body, result->accepted[i]);
    }
    body += "],\"seq\":" + std::to_string(result->seq) + '}';
    return {200, body};
}

} // namespace

Reply refusal(int status, std::string_view message) {
    std::string body = "{\"error\":";
    appendJsonString(body, message);
    body += '}';
    return {status, body};
}

Reply handleOperation(SyncStore& store, std::string_view operation, std::string_view body) {
    // Checked before the body is parsed; it also lets the last line of this function assume "push"
    // without a test.
    if (operation != "state" && operation != "init" && operation != "pull" && operation != "push")
        return refusal(404, "Not found.");
    std::optional<Json> request = parseJson(body);
    if (!request || !request->isObject()) return refusal(400, "The request is not valid JSON.");

    const std::string* key = textOf(*request, "account");
    std::optional<AccountMatch> account;
    if (key && !key->empty()) {
        const std::string hash = accountKeyHash(*key);
        account = store.accountByKeyHash(hash);
        // The row the database found is compared once more here, and a mismatch is treated as if
        // no account had been found.
        if (account && !sameKeyHash(account->keyHash, hash)) account.reset();
    }
    // A missing, empty or unknown key gets the same answer, and it comes before any complaint
    // about the other fields.
    if (!account) return refusal(401, "Unknown account.");

    const std::string* device = textOf(*request, "device_id");
    const std::string* app = textOf(*request, "app");
    if (!device || !app || app->empty() || device->size() > kMaxNameBytes || app->size() > kMaxNameBytes)
        return refusal(400, "The request does not name its device and app.");

    if (operation == "state") return state(store, account->id, *app);
    if (operation == "init") return init(store, account->id, *app, *request);
    if (operation == "pull") return pull(store, account->id, *app, *request);
    return push(store, account->id, *app, *request);
}

} // namespace tallivant::server
