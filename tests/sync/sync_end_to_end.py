#!/usr/bin/python3
"""Two or three devices syncing through the command-line tool against the test double of the
service on loopback, each device with its own home folder and its own Secret Service (a private
D-Bus session with gnome-keyring), as on separate computers.

Usage: sync_end_to_end.py TALLIVANT [unittest arguments]
"""
import base64
import hashlib
import hmac
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = None
ACCOUNT = "acct-7f3e9c1d2b4a"
PASSWORD = "correct horse 42"
NEW_PASSWORD = "battery staple 99"
KEYRING_PASSWORD = "keyring-unlock-5521"

NO_CONNECTION = "No connection. Sync will try again later."
WRONG_PASSWORD = "That is not the sync password set on your other device."
PASSWORD_CHANGED = "The sync password was changed on another device. Turn sync on again with the new password."
NOT_SERVICE = "The sync service's address answered with a redirect or a web page. Check the address or the network."
NO_SECURE_STORE = "Sync needs the system's secure storage (the keyring), which cannot be reached. Sync stays off."


def wait_for(predicate, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


class Double:
    """The service double as a child process."""

    def __init__(self, root):
        self.log = os.path.join(root, "requests.log")
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "sync_double.py"), self.log, ACCOUNT],
                                     stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())
        self.url = "http://127.0.0.1:%d" % self.port

    def control(self, order):
        req = urllib.request.Request(self.url + "/control", json.dumps(order).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
        urllib.request.urlopen(req, timeout=5).read()

    def fail_next(self, op, mode, count=1):
        self.control({"op": op, "mode": mode, "count": count})

    def requests(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)
        self.proc.stdout.close()


class Device:
    """One computer: a home folder, a data folder and, unless told otherwise, its own keyring."""

    def __init__(self, root, name, keyring=True):
        self.home = os.path.join(root, name, "home")
        self.data = os.path.join(root, name, "data")
        self.runtime = os.path.join(root, name, "run")
        for d in (self.home, self.data, self.runtime):
            os.makedirs(d, mode=0o700)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8"}
        self.pids = []
        if not keyring:
            # No session bus at all, so nothing can start a Secret Service on demand either.
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.runtime, "no-bus")
            return
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1",
                              "--nopidfile"], env=self.env, capture_output=True, text=True, check=True)
        address, pid = bus.stdout.split()
        self.pids.append(int(pid))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets", "--daemonize"],
                       input=KEYRING_PASSWORD, env=self.env, capture_output=True, text=True, check=True)
        if not wait_for(self.secrets_owned):
            raise RuntimeError("the keyring did not come up")
        self.pids.append(self.keyring_pid())

    def secrets_owned(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                              "string:org.freedesktop.secrets"], env=self.env, capture_output=True, text=True)
        return "boolean true" in out.stdout

    def keyring_pid(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                              "string:org.freedesktop.secrets"], env=self.env, capture_output=True, text=True,
                             check=True)
        return int(out.stdout.split()[-1])

    def run(self, *args, timeout=120):
        p = subprocess.run([TOOL, "--data", self.data, *args], env=self.env, capture_output=True, text=True,
                           timeout=timeout)
        return p.returncode, p.stdout, p.stderr

    def ok(self, *args):
        rc, out, err = self.run(*args)
        if rc != 0:
            raise AssertionError("%s failed (%d): %s" % (" ".join(args), rc, err))
        return out

    def sync_on(self, double, password=PASSWORD, new=False):
        args = ["sync", "on", "--server", double.url, "--account", ACCOUNT, "--password", password]
        if new:
            args.append("--new-password")
        return self.run(*args)

    def status(self):
        return json.loads(self.ok("sync", "status"))

    def run_on_terminal(self, args, answers, timeout=120):
        """Runs the tool with a pseudo-terminal as its controlling terminal and standard input,
        answering each prompt that ends in ": " with the next of `answers`. Gives the exit code and
        everything the terminal showed."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(TOOL, [TOOL, "--data", self.data, *args], self.env)
        shown, pending = b"", list(answers)
        end = time.time() + timeout
        while time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
                if pending and shown.endswith(b": "):
                    os.write(fd, pending.pop(0).encode() + b"\n")
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), shown.decode("utf-8", "replace")

    def records(self):
        """Every table's records, for comparing two devices."""
        return {t: sorted(self.ok("list", t).splitlines()) for t in ("employees", "attendance", "leaves", "advances")}

    def files(self):
        for folder in (self.home, self.data):
            for base, _, names in os.walk(folder):
                for n in names:
                    path = os.path.join(base, n)
                    if os.path.isfile(path) and not os.path.islink(path):
                        yield path

    def stop(self):
        for pid in reversed(self.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def sync_keys(password, salt):
    """The record key and the tag key that a password and the service's salt give."""
    material = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, 60000, 64)
    return material[:32], material[32:]


def document_tag(tag_key, document_key):
    return hmac.new(tag_key, document_key.encode(), hashlib.sha256).hexdigest()


def encodings(secret):
    """A secret in the forms a careless program might write it."""
    raw = secret if isinstance(secret, bytes) else secret.encode("utf-8")
    forms = [raw, base64.b64encode(raw), base64.urlsafe_b64encode(raw).rstrip(b"="), raw.hex().encode(),
             raw.hex().upper().encode()]
    if not isinstance(secret, bytes):
        forms.append(secret.encode("utf-16-le"))
    return forms


class SyncTestCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tallivant-sync-")
        self.double = Double(self.root)
        self.devices = []

    def tearDown(self):
        for d in self.devices:
            d.stop()
        self.double.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def device(self, name, keyring=True):
        d = Device(self.root, name, keyring)
        self.devices.append(d)
        return d

    def assertRefused(self, result, message):
        rc, _, err = result
        self.assertEqual(rc, 1, err)
        self.assertEqual(err.strip(), message)

    def assertSame(self, a, b):
        self.assertEqual(a.records(), b.records())

    def employee_ids(self, device):
        return [json.loads(line)["id"] for line in device.ok("list", "employees").splitlines()]

    def keys_of(self, password):
        """The record and tag keys as the service's salt and the password give them."""
        states = [json.loads(line) for line in self.double.requests().splitlines() if '"salt"' in line]
        return sync_keys(password, base64.b64decode(states[-1]["salt"]))


class TwoDevices(SyncTestCase):
    def test_turn_on_join_edit_delete_change_password_off_and_on(self):
        a, b = self.device("a"), self.device("b")
        a.ok("sample")
        self.assertEqual(a.sync_on(self.double)[0], 0)
        self.assertEqual(a.status()["on"], True)
        self.assertIsNone(a.status()["error"])

        # The second device has a record of its own before it joins: it is kept and sent.
        b.ok("add", "employees", "name=Farida Okonjo", "salary=41000")
        self.assertRefused(b.sync_on(self.double, password="not the one"), WRONG_PASSWORD)
        self.assertEqual(b.status()["on"], False)
        self.assertEqual(b.sync_on(self.double)[0], 0)
        a.ok("sync", "now")
        self.assertSame(a, b)
        self.assertIn("Farida Okonjo", a.ok("list", "employees"))

        # Edits on both sides, then deletion with its cascade.
        first, second = self.employee_ids(a)[:2]
        a.ok("edit", "employees", first, "salary=77777")
        b.ok("mark-attendance", second, "in=09:40")
        a.ok("sync", "now")
        b.ok("sync", "now")
        a.ok("sync", "now")
        self.assertSame(a, b)
        self.assertIn("77777", b.ok("show", "employees", first))

        children = [json.loads(l) for l in b.ok("list", "attendance").splitlines()]
        self.assertTrue(any(r["employee"] == second for r in children))
        b.ok("delete", "employees", second)
        b.ok("sync", "now")
        a.ok("sync", "now")
        self.assertSame(a, b)
        self.assertNotIn(second, self.employee_ids(a))
        self.assertFalse(any(json.loads(l).get("employee") == second for l in a.ok("list", "attendance").splitlines()))

        # A new password set on one device turns the other off with the message.
        self.assertEqual(a.sync_on(self.double, password=NEW_PASSWORD, new=True)[0], 0)
        self.assertRefused(b.run("sync", "now"), PASSWORD_CHANGED)
        self.assertEqual(b.status(), {"on": False, "last": None, "error": PASSWORD_CHANGED})
        self.assertRefused(b.sync_on(self.double), WRONG_PASSWORD)
        self.assertEqual(b.sync_on(self.double, password=NEW_PASSWORD)[0], 0)
        self.assertSame(a, b)

        # Off, a change while off, and on again.
        a.ok("sync", "off")
        self.assertEqual(a.status(), {"on": False, "last": None, "error": None})
        a.ok("add", "employees", "name=Tomasz Wirth", "salary=39000")
        self.assertRefused(a.run("sync", "now"), "Sync is off on this device.")
        self.assertEqual(a.sync_on(self.double, password=NEW_PASSWORD)[0], 0)
        b.ok("sync", "now")
        self.assertSame(a, b)
        self.assertIn("Tomasz Wirth", b.ok("list", "employees"))

    def test_nothing_readable_leaves_and_no_secret_stays_in_a_file(self):
        a, b = self.device("a"), self.device("b")
        a.ok("sample")
        self.assertEqual(a.sync_on(self.double)[0], 0)
        self.assertEqual(b.sync_on(self.double)[0], 0)
        a.ok("sync", "now")
        record_key, tag_key = self.keys_of(PASSWORD)
        # The keys worked out here are the devices' own: the tags they sent are made with them.
        tag = document_tag(tag_key, "employees/" + self.employee_ids(a)[0])
        self.assertIn(tag, self.double.requests())

        sent = self.double.requests()
        names = [json.loads(l)["name"] for l in a.ok("list", "employees").splitlines()]
        for readable in names + self.employee_ids(a) + ["employees/", "_settings", "_counters", PASSWORD]:
            self.assertNotIn(readable, sent)
        for key in (record_key, tag_key):
            for form in encodings(key):
                self.assertNotIn(form.decode("latin-1"), sent)
        for line in sent.splitlines():
            body = json.loads(line)
            self.assertEqual((body["account"], body["app"]), (ACCOUNT, "tallivant"))
            self.assertRegex(body["device_id"], r"^[A-Za-z0-9_-]{32}$")

        for d in (a, b):
            d.ok("sync", "off")
            secrets = [PASSWORD, ACCOUNT, record_key, tag_key]
            for path in d.files():
                with open(path, "rb") as f:
                    content = f.read()
                for secret in secrets:
                    for form in encodings(secret):
                        self.assertNotIn(form, content, "%s holds a secret" % path)

    def test_without_a_secure_store_turning_on_is_refused_and_nothing_is_kept(self):
        d = self.device("lonely", keyring=False)
        d.ok("sample")
        self.assertRefused(d.sync_on(self.double), NO_SECURE_STORE)
        self.assertEqual(d.status(), {"on": False, "last": None, "error": None})
        self.assertEqual(self.double.requests(), "")
        self.assertFalse(os.path.exists(os.path.join(d.data, "sync-state.json.json")))

    def test_secrets_are_asked_for_without_echo_or_read_from_standard_input(self):
        a, b, c = self.device("a"), self.device("b"), self.device("c")
        a.ok("sample")
        # Asked for on the terminal: neither the password nor the account key is shown as typed.
        rc, shown = a.run_on_terminal(["sync", "on", "--server", self.double.url], [PASSWORD, ACCOUNT])
        self.assertEqual(rc, 0, shown)
        self.assertIn("Sync password: ", shown)
        self.assertIn("Account key: ", shown)
        self.assertNotIn(PASSWORD, shown)
        self.assertNotIn(ACCOUNT, shown)
        self.assertNotIn("Warning", shown)
        # From standard input, the password first and the account key on the next line.
        p = subprocess.run([TOOL, "--data", b.data, "sync", "on", "--server", self.double.url, "--password-stdin"],
                           input=PASSWORD + "\n" + ACCOUNT + "\n", env=b.env, capture_output=True, text=True,
                           timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertSame(a, b)
        # Still taken as arguments, with a warning on the terminal that others can see them.
        rc, shown = c.run_on_terminal(["sync", "on", "--server", self.double.url, "--account", ACCOUNT,
                                       "--password", PASSWORD], [])
        self.assertEqual(rc, 0, shown)
        self.assertIn("can be seen by other users of this computer", shown)
        self.assertSame(a, c)
        # No terminal and nothing on standard input: refused, nothing sent for it.
        d = self.device("d")
        before = self.double.requests()
        p = subprocess.run([TOOL, "--data", d.data, "sync", "on", "--server", self.double.url, "--password-stdin"],
                           input="", env=d.env, capture_output=True, text=True, timeout=120)
        self.assertNotEqual(p.returncode, 0)
        self.assertEqual(self.double.requests(), before)

    def test_a_short_password_is_refused_before_anything_is_sent(self):
        d = self.device("a")
        self.assertRefused(d.sync_on(self.double, password="1234567"), "Use at least 8 characters.")
        self.assertEqual(self.double.requests(), "")


class Merges(SyncTestCase):
    """What two devices that worked apart bring together: records of an employee the other device
    deleted, and two employees given the same number."""

    def setUp(self):
        super().setUp()
        self.a, self.b = self.device("a"), self.device("b")
        self.a.ok("sample")
        self.assertEqual(self.a.sync_on(self.double)[0], 0)
        self.assertEqual(self.b.sync_on(self.double)[0], 0)

    def listed(self, device, kind):
        return [c for c in map(json.loads, device.ok("sync", "conflicts").splitlines()) if c["kind"] == kind]

    def employee_of(self, device, key):
        table, record = key.split("/")
        return json.loads(device.ok("show", table, record))["employee"]

    def test_records_of_an_employee_deleted_on_the_other_device_are_listed_until_settled(self):
        for settle, amount in (("reassign", "1,234"), ("delete-orphans", "4,321")):
            with self.subTest(settle=settle):
                gone, keeper = self.employee_ids(self.a)[:2]
                self.a.ok("delete", "employees", gone)
                self.b.ok("mark-attendance", gone, "in=09:40")
                self.b.ok("give-advance", gone, "amount=" + amount.replace(",", ""))
                self.a.ok("sync", "now")
                self.b.ok("sync", "now")
                self.a.ok("sync", "now")
                self.assertSame(self.a, self.b)
                self.assertNotIn(gone, self.employee_ids(self.b))
                for device in (self.a, self.b):
                    orphans = self.listed(device, "orphaned")
                    self.assertEqual([(o["table"], o["id"]) for o in orphans], [("employees", gone)])
                    self.assertEqual(sorted(k.split("/")[0] for k in orphans[0]["records"]),
                                     ["advances", "attendance"])
                    # Nobody's pay: no line of the payroll has the advance.
                    self.assertNotIn(amount, device.ok("report", "payroll-this-month"))
                records = orphans[0]["records"]

                if settle == "reassign":
                    self.assertRefused(self.b.run("sync", "reassign", gone, "nobody-at-all"),
                                       "Choose who these records belong to.")
                    # The keeper has today's attendance already: refused as a form would, and
                    # nothing moves.
                    rc, _, err = self.b.run("sync", "reassign", gone, keeper)
                    self.assertEqual(rc, 1)
                    self.assertIn("is already marked for", err)
                    self.assertEqual(len(self.listed(self.b, "orphaned")[0]["records"]), 2)
                    self.b.ok("add", "employees", "name=Idris Bello", "salary=30000")
                    (keeper,) = set(self.employee_ids(self.b)) - set(self.employee_ids(self.a))
                self.b.ok("sync", settle, gone, *([keeper] if settle == "reassign" else []))
                self.b.ok("sync", "now")
                self.a.ok("sync", "now")
                self.assertSame(self.a, self.b)
                for device in (self.a, self.b):
                    self.assertEqual(self.listed(device, "orphaned"), [])
                    for key in records:
                        if settle == "reassign":
                            self.assertEqual(self.employee_of(device, key), keeper)
                            self.assertIn(amount, device.ok("report", "payroll-this-month"))
                        else:
                            self.assertNotEqual(device.run("show", *key.split("/"))[0], 0)
                self.assertRefused(self.a.run("sync", settle, gone, *([keeper] if settle == "reassign" else [])),
                                   "No records point at a missing %s." % gone)

    def numbers(self, device):
        return {e["id"]: e["number"] for e in map(json.loads, device.ok("list", "employees").splitlines())}

    def test_two_employees_given_the_same_number_end_up_with_numbers_of_their_own(self):
        # Either device may sync first; the employee added first keeps the number on both.
        for first_to_sync in ("made first", "made later"):
            with self.subTest(first_to_sync=first_to_sync):
                before = set(self.numbers(self.a))
                self.a.ok("add", "employees", "name=Nadia Rahman", "salary=40000")
                self.b.ok("add", "employees", "name=Omar Farouk", "salary=41000")
                (earlier,) = set(self.numbers(self.a)) - before
                (later,) = set(self.numbers(self.b)) - before
                number = self.numbers(self.a)[earlier]
                self.assertEqual(self.numbers(self.b)[later], number)

                order = [self.a, self.b, self.a] if first_to_sync == "made first" else [self.b, self.a, self.b]
                for device in order:
                    device.ok("sync", "now")
                self.assertSame(self.a, self.b)
                numbers = self.numbers(self.a)
                self.assertEqual(numbers[earlier], number)
                self.assertNotEqual(numbers[later], number)
                self.assertEqual(len(set(numbers.values())), len(numbers))
                # The device that added the record lists it, and so does the other when it was the
                # one that renumbered it.
                for device in (self.b, self.a) if first_to_sync == "made later" else (self.b,):
                    notices = self.listed(device, "renumbered")
                    self.assertIn({"key": "employees/" + later, "kind": "renumbered", "from": number,
                                   "to": numbers[later]}, [{k: n[k] for k in ("key", "kind", "from", "to")}
                                                            for n in notices])
                    device.ok("sync", "dismiss", "employees/" + later)
                    self.assertEqual(self.listed(device, "renumbered"), [])
                # A later run has nothing more to settle.
                self.a.ok("sync", "now")
                self.b.ok("sync", "now")
                self.assertEqual(self.numbers(self.a), numbers)
                self.assertEqual(self.numbers(self.b), numbers)


class Faults(SyncTestCase):
    """Each fault ends with its message; nothing is lost and the next run converges."""

    def setUp(self):
        super().setUp()
        self.a, self.b = self.device("a"), self.device("b")
        self.a.ok("sample")
        self.assertEqual(self.a.sync_on(self.double)[0], 0)
        self.assertEqual(self.b.sync_on(self.double)[0], 0)

    def edit_both(self, salary):
        first, second = self.employee_ids(self.a)[:2]
        self.a.ok("edit", "employees", first, "salary=%d" % salary)
        self.b.ok("edit", "employees", second, "salary=%d" % (salary + 1))
        return first, second

    def recover(self, first, second, salary, first_salary=None):
        self.b.ok("sync", "now")
        self.a.ok("sync", "now")
        self.b.ok("sync", "now")
        self.assertSame(self.a, self.b)
        self.assertIn('"salary":%d' % (first_salary or salary), self.b.ok("show", "employees", first))
        self.assertIn('"salary":%d' % (salary + 1), self.a.ok("show", "employees", second))
        self.assertIsNone(self.a.status()["error"])

    def test_each_step_failing(self):
        cases = [
            ("pull", "500", "The service is down for maintenance."),
            ("push", "500", "The service is down for maintenance."),
            ("pull", "500plain", "Sync failed (500)."),
            ("push", "500plain", "Sync failed (500)."),
            ("pull", "cut_before", NO_CONNECTION),
            ("push", "cut_before", NO_CONNECTION),
            ("push", "cut_after", NO_CONNECTION),
            ("pull", "truncated", NO_CONNECTION),
            ("push", "truncated", NO_CONNECTION),
        ]
        salary = 50000
        for op, mode, message in cases:
            with self.subTest(op=op, mode=mode):
                salary += 10
                first, second = self.edit_both(salary)
                self.b.ok("sync", "now")  # b's change is on the service, so a has something to pull
                self.double.fail_next(op, mode)
                self.assertRefused(self.a.run("sync", "now"), message)
                self.double.control({"clear": True})
                self.assertEqual(self.a.status()["error"], message)
                self.recover(first, second, salary)

    def test_pulled_documents_are_kept_when_the_push_after_them_fails(self):
        first, second = self.edit_both(61000)
        self.b.ok("sync", "now")
        self.double.fail_next("push", "500")
        self.assertEqual(self.a.run("sync", "now")[0], 1)
        # What the failed run pulled is in a's files already, before any other run.
        self.assertIn('"salary":61001', self.a.ok("show", "employees", second))
        self.recover(first, second, 61000)

    def test_the_same_record_changed_on_both_is_listed_where_the_other_version_was_set_aside(self):
        first = self.employee_ids(self.a)[0]
        self.a.ok("edit", "employees", first, "salary=90000")
        self.a.ok("sync", "now")
        self.b.ok("edit", "employees", first, "salary=85000")
        self.b.ok("sync", "now")  # b's change was not sent yet: it stays, a's is set aside
        self.a.ok("sync", "now")
        self.assertSame(self.a, self.b)
        self.assertIn('"salary":85000', self.a.ok("show", "employees", first))
        listed = [json.loads(line) for line in self.b.ok("sync", "conflicts").splitlines()]
        self.assertEqual(len(listed), 1)
        self.assertEqual(listed[0]["kept"], "mine")
        self.assertIn('"salary":85000', listed[0]["mine"])
        self.assertIn('"salary":90000', listed[0]["theirs"])
        self.assertEqual(self.a.ok("sync", "conflicts"), "")
        self.b.ok("sync", "dismiss", listed[0]["key"])
        self.assertEqual(self.b.ok("sync", "conflicts"), "")

    def test_an_answer_that_is_not_the_services_own_fails_and_loses_nothing(self):
        salary = 62000
        for op in ("pull", "push"):
            for mode in ("nonjson", "redirect", "empty"):
                with self.subTest(op=op, mode=mode):
                    salary += 10
                    first, second = self.edit_both(salary)
                    self.b.ok("sync", "now")
                    self.double.fail_next(op, mode)
                    self.assertRefused(self.a.run("sync", "now"), NOT_SERVICE)
                    self.double.control({"clear": True})
                    self.assertTrue(self.a.status()["on"])
                    self.assertEqual(self.a.status()["error"], NOT_SERVICE)
                    # a's edit is still a's, and goes out with the next run.
                    self.assertIn('"salary":%d' % salary, self.a.ok("show", "employees", first))
                    self.recover(first, second, salary)

    def test_turning_on_with_a_failing_service_stays_off(self):
        c = self.device("c")
        for op, mode, message in [("state", "500", "The service is down for maintenance."),
                                  ("state", "cut_before", NO_CONNECTION),
                                  ("state", "truncated", NO_CONNECTION)]:
            with self.subTest(op=op, mode=mode):
                self.double.fail_next(op, mode)
                self.assertRefused(c.sync_on(self.double), message)
                self.assertFalse(c.status()["on"])
        self.assertEqual(c.sync_on(self.double)[0], 0)
        self.assertSame(self.a, c)

    @unittest.skipUnless(os.environ.get("TALLIVANT_SLOW_TESTS", "1") == "1", "waits 30 seconds")
    def test_no_answer_within_thirty_seconds(self):
        first, second = self.edit_both(63000)
        self.b.ok("sync", "now")
        self.double.fail_next("pull", "hang")
        started = time.time()
        self.assertRefused(self.a.run("sync", "now"), NO_CONNECTION)
        self.assertLess(time.time() - started, 38)
        self.recover(first, second, 63000)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
