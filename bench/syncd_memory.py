#!/usr/bin/python3
"""Peak memory of tallivant-syncd while devices pull large items.

Fills a fresh SQLite database with ITEMS items of SIZE MiB each (pushed through a service started
with a body limit that takes them), then starts the service afresh with its defaults and pulls
everything from the start, page by page, as a device does. Prints the service's peak resident
memory (VmHWM) before and after the pull, the pages and the bytes received.

Usage: syncd_memory.py TALLIVANT_SYNCD [ITEMS] [SIZE_MIB]
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def serve(syncd, db, port, *extra):
    proc = subprocess.Popen([syncd, "--db", db, "serve", "--listen", "127.0.0.1:%d" % port, *extra],
                            stderr=subprocess.DEVNULL)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return proc
        except OSError:
            time.sleep(0.02)
    raise RuntimeError("the service did not start")


def post(port, op, body):
    req = urllib.request.Request("http://127.0.0.1:%d/api/sync/%s" % (port, op), json.dumps(body).encode(),
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=120) as answer:
        return answer.read()


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def main():
    syncd = sys.argv[1]
    items = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    with tempfile.TemporaryDirectory() as root:
        db = os.path.join(root, "sync.db")
        key = subprocess.run([syncd, "--db", db, "account", "add", "bench"], capture_output=True, text=True,
                             check=True).stdout.split()[0]
        common = {"account": key, "device_id": "bench-device", "app": "tallivant"}
        port = free_port()
        filler = serve(syncd, db, port, "--max-body", str((size + 2) * 1024 * 1024))
        post(port, "init", dict(common, salt="c2FsdHNhbHRzYWx0c2FsdA==", verifier="v", reset=False))
        blob = "A" * (size * 1024 * 1024)
        for i in range(items):
            post(port, "push", dict(common, items=[{"k": "t%d" % i, "rev": 1, "del": False, "blob": blob}]))
        filler.terminate()
        filler.wait()

        port = free_port()
        service = serve(syncd, db, port)
        before = peak_kib(service.pid)
        since, pages, received = 0, 0, 0
        while True:
            raw = post(port, "pull", dict(common, since=since))
            received += len(raw)
            page = json.loads(raw)
            pages += 1
            since = page["seq"]
            if not page["more"]:
                break
        after = peak_kib(service.pid)
        service.terminate()
        service.wait()
        print("items %d x %d MiB: %d pages, %.1f MiB received; service peak RSS %.1f MiB idle, %.1f MiB after "
              "the pull" % (items, size, pages, received / 1048576, before / 1024, after / 1024))


if __name__ == "__main__":
    main()
