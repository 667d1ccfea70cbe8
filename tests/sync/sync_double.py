#!/usr/bin/python3
"""A stand-in for the sync service, for tests on this computer only.

It keeps, per account and app, the salt, the verifier and a list of sealed document versions
numbered by a sequence, as the real service does, and refuses a pushed version whose revision is
not above the stored one. Every request body is appended to a log so that tests can check what
left a device. A control request (POST /control) makes the next matching request fail in a chosen
way: an error status, a connection cut before or after the request was carried out, a cut answer,
a body that is not JSON, no answer at all, or a correct answer 3 seconds late.

Usage: sync_double.py LOGFILE ACCOUNT... ; prints the port it listens on, then serves.
"""
import json
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = 100


class Service:
    def __init__(self, accounts, log_path):
        self.accounts = set(accounts)
        self.lock = threading.Lock()
        self.spaces = {}
        self.faults = []  # [{"op":..., "mode":..., "count":...}]
        self.log = open(log_path, "a", encoding="utf-8")

    def space(self, account, app):
        # "items": tag to its stored version, in sequence order (a newer version moves to the end).
        return self.spaces.setdefault((account, app), {"salt": None, "verifier": None, "seq": 0,
                                                       "items": {}, "latest": {}})

    def take_fault(self, op):
        with self.lock:
            for f in self.faults:
                if f["op"] == op and f["count"] > 0:
                    f["count"] -= 1
                    return f["mode"]
        return None

    def handle(self, op, body):
        for field in ("account", "device_id", "app"):
            if not isinstance(body.get(field), str):
                return 400, {"error": "Missing " + field + "."}
        if body["account"] not in self.accounts:
            return 401, {"error": "This account is not known to the sync service."}
        with self.lock:
            s = self.space(body["account"], body["app"])
            if op == "state":
                ready = s["verifier"] is not None
                return 200, {"ready": ready, "salt": s["salt"], "verifier": s["verifier"]}
            if op == "init":
                if not isinstance(body.get("salt"), str) or not isinstance(body.get("verifier"), str):
                    return 400, {"error": "Missing salt or verifier."}
                # Two first devices at once: the first initialisation stands unless this one resets.
                if s["verifier"] is not None and not body.get("reset"):
                    return 200, {}
                s["salt"], s["verifier"] = body["salt"], body["verifier"]
                if body.get("reset"):
                    s["items"], s["latest"] = {}, {}
                return 200, {}
            if op == "pull":
                since = body.get("since", 0)
                newer = [i for i in s["items"].values() if i["seq"] > since]
                page = newer[:PAGE]
                answer = {"verifier": s["verifier"],
                          "items": [{"k": i["k"], "rev": i["rev"], "del": i["del"], "blob": i["blob"]} for i in page],
                          "seq": page[-1]["seq"] if page else s["seq"],
                          "more": len(newer) > len(page)}
                return 200, answer
            if op == "push":
                items = body.get("items")
                if not isinstance(items, list) or len(items) > 150:
                    return 400, {"error": "A push holds 1 to 150 items."}
                accepted = []
                for item in items:
                    k, rev = item.get("k"), item.get("rev")
                    if not isinstance(k, str) or not isinstance(rev, int) or not isinstance(item.get("blob"), str):
                        continue
                    if s["latest"].get(k, -1) >= rev:
                        continue
                    s["seq"] += 1
                    s["latest"][k] = rev
                    s["items"].pop(k, None)
                    s["items"][k] = {"seq": s["seq"], "k": k, "rev": rev, "del": bool(item.get("del")),
                                     "blob": item["blob"]}
                    accepted.append(k)
                return 200, {"accepted": accepted, "seq": s["seq"]}
        return 404, {"error": "Unknown operation."}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    service = None

    def log_message(self, *args):
        pass

    def cut(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def send(self, status, payload, content_type="application/json; charset=utf-8"):
        data = payload if isinstance(payload, bytes) else json.dumps(payload).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        if self.path == "/control":
            order = json.loads(raw)
            with self.service.lock:
                if order.get("clear"):
                    self.service.faults = []
                else:
                    self.service.faults.append(order)
            return self.send(200, {})
        prefix = "/api/sync/"
        if not self.path.startswith(prefix):
            return self.send(404, {"error": "Not found."})
        op = self.path[len(prefix):]
        self.service.log.write(raw.decode("utf-8", "replace") + "\n")
        self.service.log.flush()
        if self.headers.get("Content-Type") != "application/json":
            return self.send(415, {"error": "JSON only."})
        mode = self.service.take_fault(op)
        if mode == "cut_before":
            return self.cut()
        if mode == "slow":
            time.sleep(3)
        if mode == "hang":
            time.sleep(40)
            return self.cut()
        if mode == "500":
            return self.send(500, {"error": "The service is down for maintenance."})
        if mode == "500plain":
            return self.send(500, b"Internal Server Error", "text/plain")
        try:
            body = json.loads(raw.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            return self.send(400, {"error": "Not JSON."})
        status, answer = self.service.handle(op, body)
        if mode == "cut_after":
            return self.cut()
        if mode == "truncated":
            data = json.dumps(answer).encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            return self.cut()
        if mode == "nonjson":
            return self.send(200, b"<html><body>Welcome to the proxy</body></html>", "text/html")
        if mode == "redirect":
            # To the same operation here, which would answer properly: following it would hide
            # that the address is not the service's.
            data = b"<html><body>Moved</body></html>"
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return None
        if mode == "empty":
            return self.send(200, b"", "application/json")
        return self.send(status, answer)


def main():
    log_path, accounts = sys.argv[1], sys.argv[2:]
    Handler.service = Service(accounts, log_path)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
