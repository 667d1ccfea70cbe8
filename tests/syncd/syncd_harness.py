"""Running tallivant-syncd from tests and benchmarks: the service as a child process, its account
commands, a small client of its four operations, and a relay that can kill the service in the middle
of a request.
"""
import base64
import hashlib
import http.client
import json
import os
import signal
import socket
import subprocess
import threading
import time
import uuid

APP = "tallivant"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def account_add(exe, db, name):
    """Creates an account and gives its key, which is all the command prints."""
    p = subprocess.run([exe, "--db", db, "account", "add", name], capture_output=True, text=True, timeout=60)
    if p.returncode != 0:
        raise RuntimeError("account add %s failed (%d): %s" % (name, p.returncode, p.stderr))
    lines = p.stdout.splitlines()
    if len(lines) != 1 or not lines[0].strip():
        raise RuntimeError("account add printed %r instead of one key" % p.stdout)
    return lines[0].strip()


class Syncd:
    """One instance of the service, serving plain HTTP on loopback. Its log goes to a file."""

    def __init__(self, exe, db, log_path):
        self.exe, self.db, self.log_path = exe, db, log_path
        self.proc = None
        self.port = None

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def start(self, port=None):
        # The port stays the same over a restart, so that a device's saved address still holds.
        self.port = port or self.port or free_port()
        with open(self.log_path, "ab") as log:
            self.proc = subprocess.Popen([self.exe, "--db", self.db, "serve", "--listen", "127.0.0.1:%d" % self.port],
                                         stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        end = time.time() + 30
        while time.time() < end:
            if self.proc.poll() is not None:
                raise RuntimeError("tallivant-syncd ended with %d: %s" % (self.proc.returncode, self.log()))
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("tallivant-syncd did not listen within 30 seconds: " + self.log())

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def kill(self):
        """kill -9: no chance to finish anything."""
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(10)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.kill()


class Client:
    """A device as the service sees it: an account key, a device id and the four operations. Like
    the program's own client it opens a fresh connection for every request, so that a request is
    never sent twice on its own."""

    def __init__(self, url, account, device_id=None, timeout=60):
        host, port = url.split("//", 1)[1].split(":")
        self.host, self.port, self.timeout = host, int(port), timeout
        self.account = account
        self.device_id = device_id or uuid.uuid4().hex

    def body(self, **fields):
        body = {"account": self.account, "device_id": self.device_id, "app": APP}
        body.update(fields)
        return json.dumps(body).encode("utf-8")

    def call(self, op, **fields):
        return self.send(op, self.body(**fields))

    def send(self, op, data):
        """Posts a body made by body(): a load program makes its bodies before it starts the clock."""
        conn = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout)
        try:
            conn.request("POST", "/api/sync/" + op, data, {"Content-Type": "application/json"})
            answer = conn.getresponse()
            raw = answer.read()
        finally:
            conn.close()
        return answer.status, (json.loads(raw) if raw else None)

    def ok(self, op, **fields):
        status, answer = self.call(op, **fields)
        if status != 200:
            raise AssertionError("%s answered %d: %r" % (op, status, answer))
        return answer

    def init(self, reset=False):
        salt = base64.b64encode(os.urandom(16)).decode()
        return self.ok("init", salt=salt, verifier="v-" + uuid.uuid4().hex, reset=reset)

    def push(self, items):
        return self.ok("push", items=items)

    def pull_all(self, since=0):
        """Every item after `since`, page by page, with (since, "seq", item count) of each page."""
        items, pages = [], []
        while True:
            answer = self.ok("pull", since=since)
            page = answer.get("items") or []
            items.extend(page)
            pages.append((since, answer.get("seq"), len(page)))
            if "seq" in answer:
                since = answer["seq"]
            if not answer.get("more"):
                return items, pages


_rev_lock = threading.Lock()
_last_rev = [0]


def next_rev():
    with _rev_lock:
        _last_rev[0] = max(int(time.time() * 1000), _last_rev[0] + 1)
        return _last_rev[0]


def item(name, document=None, size=200):
    """A pushed item: a version of `document` (by default one of its own) whose blob carries
    `name`. The service cannot open blobs, so any base64 does, and the blob tells the tests which
    version came back."""
    filler = hashlib.sha256(name.encode()).digest() * (size // 32 + 1)
    blob = base64.b64encode(name.encode() + b"|" + filler[:size]).decode()
    tag = hashlib.sha256(("tag:" + (document or name)).encode()).hexdigest()
    return {"k": tag, "rev": next_rev(), "del": False, "blob": blob}


def blob_name(blob):
    return base64.b64decode(blob).split(b"|", 1)[0].decode()


class Relay:
    """Stands between a device and the service, one request per connection (the client opens a
    fresh one for each). On the chosen push it kills the service: in "mid_request" with half of the
    request body delivered, so the service dies reading it; in "after_answer" once the service has
    answered, and the answer never reaches the device, so the device cannot know that the push was
    stored."""

    def __init__(self, upstream_port, on_kill):
        self.upstream_port, self.on_kill = upstream_port, on_kill
        self.mode, self.target, self.pushes = None, 0, 0
        self.fired = threading.Event()
        self.lock = threading.Lock()
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def arm(self, mode, push_number):
        with self.lock:
            self.mode, self.target, self.pushes = mode, push_number, 0
            self.fired.clear()

    def accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    @staticmethod
    def read_request(conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return None, None, None
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        while len(body) < length:
            chunk = conn.recv(65536)
            if not chunk:
                return None, None, None
            body += chunk
        return lines[0], head + b"\r\n\r\n", body

    def serve(self, conn):
        with conn:
            request_line, head, body = self.read_request(conn)
            if request_line is None:
                return
            action = None
            if request_line.split(" ")[1].endswith("/push"):
                with self.lock:
                    self.pushes += 1
                    if self.mode and self.pushes == self.target:
                        action, self.mode = self.mode, None
            try:
                upstream = socket.create_connection(("127.0.0.1", self.upstream_port), timeout=30)
            except OSError:
                return
            with upstream:
                if action == "mid_request":
                    upstream.sendall(head + body[: len(body) // 2])
                    time.sleep(0.2)  # let the service take in what it got
                    self.kill()
                    return
                upstream.sendall(head + body)
                answer = b""
                while True:
                    try:
                        chunk = upstream.recv(65536)
                    except OSError:
                        break
                    if not chunk:
                        break
                    answer += chunk
                    if self.complete(answer):
                        break
                if action == "after_answer":
                    self.kill()
                    return
                conn.sendall(answer)

    @staticmethod
    def complete(answer):
        if b"\r\n\r\n" not in answer:
            return False
        head, body = answer.split(b"\r\n\r\n", 1)
        for line in head.decode("latin-1").split("\r\n")[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                return len(body) >= int(value.strip())
        return False  # without a length the answer ends when the service closes

    def kill(self):
        self.on_kill()
        self.fired.set()

    def close(self):
        self.sock.close()
