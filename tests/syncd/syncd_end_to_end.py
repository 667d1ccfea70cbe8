#!/usr/bin/python3
"""tallivant-syncd end to end: devices syncing through the command-line tool against the real
service on loopback (each device with its own home folder and Secret Service, as in the sync
layer's own end-to-end tests), the service killed with SIGKILL in the middle of a push, and two
instances of the service on one PostgreSQL database taking pushes from several clients at once.

The PostgreSQL cases need TALLIVANT_TEST_PG, a connection string to a cluster where databases may
be created (scripts/with-postgres.sh sets one up); without it they skip.

Usage: syncd_end_to_end.py TALLIVANT_SYNCD TALLIVANT [unittest arguments]
"""
import collections
import base64
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "sync"))

import sync_end_to_end as devices  # noqa: E402  (the devices, their keyrings and the client's messages)
from syncd_harness import Client, Relay, Syncd, account_add, blob_name, item  # noqa: E402

SYNCD = None
PASSWORD = "correct horse 42"
NEW_PASSWORD = "battery staple 99"
UNKNOWN_ACCOUNT = "Unknown account."
PG = os.environ.get("TALLIVANT_TEST_PG", "")
NO_PG = "TALLIVANT_TEST_PG is not set: no PostgreSQL cluster to test against (scripts/with-postgres.sh makes one)"


class ScratchDatabase:
    """A database of its own on the test cluster, dropped afterwards."""

    def __init__(self):
        self.name = "tallivant_e2e_" + uuid.uuid4().hex[:12]
        self.psql("CREATE DATABASE " + self.name)
        parts = urllib.parse.urlsplit(PG)
        self.url = urllib.parse.urlunsplit(parts._replace(path="/" + self.name))

    @staticmethod
    def psql(sql):
        subprocess.run(["psql", PG, "-v", "ON_ERROR_STOP=1", "-qAtc", sql], check=True, capture_output=True,
                       timeout=60)

    def drop(self):
        self.psql("DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.name)


class ServiceCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tallivant-syncd-")
        self.services, self.devices, self.databases = [], [], []

    def tearDown(self):
        for d in self.devices:
            d.stop()
        for s in self.services:
            s.stop()
        failed = any(error for _, error in getattr(self._outcome, "errors", []) if error) or \
            not getattr(self._outcome, "success", True)
        if failed:
            for s in self.services:
                sys.stderr.write("--- %s\n%s\n" % (s.log_path, s.log()[-4000:]))
        for db in self.databases:
            db.drop()
        shutil.rmtree(self.root, ignore_errors=True)

    def store(self, kind):
        if kind == "sqlite":
            folder = tempfile.mkdtemp(prefix="store-", dir=self.root)
            return os.path.join(folder, "tallivant-sync.db")
        db = ScratchDatabase()
        self.databases.append(db)
        return db.url

    def service(self, db):
        s = Syncd(SYNCD, db, os.path.join(self.root, "syncd-%d.log" % len(self.services)))
        self.services.append(s)
        return s.start()

    def device(self, name):
        d = devices.Device(self.root, name)
        self.devices.append(d)
        return d

    @staticmethod
    def sync_on(device, url, key, password=PASSWORD, new=False):
        args = ["sync", "on", "--server", url, "--account", key, "--password", password]
        return device.run(*args, *(["--new-password"] if new else []))

    def assertOn(self, result):
        rc, _, err = result
        self.assertEqual(rc, 0, err)

    def assertRefused(self, result, message):
        rc, _, err = result
        self.assertEqual(rc, 1, err)
        self.assertEqual(err.strip(), message)

    def assertSame(self, a, b):
        self.assertEqual(a.records(), b.records())

    @staticmethod
    def employee_ids(device):
        return [json.loads(line)["id"] for line in device.ok("list", "employees").splitlines()]


class TwoDevices(ServiceCase):
    def test_turn_on_join_edit_delete_change_password_off_and_on(self):
        db = self.store("sqlite")
        key = account_add(SYNCD, db, "Harbour Bakery")
        service = self.service(db)
        a, b = self.device("a"), self.device("b")

        # Turning on with a key the service does not know shows the service's refusal.
        self.assertRefused(self.sync_on(a, service.url, "not-" + key), UNKNOWN_ACCOUNT)

        a.ok("sample")
        self.assertOn(self.sync_on(a, service.url, key))
        b.ok("add", "employees", "name=Farida Okonjo", "salary=41000")
        self.assertRefused(self.sync_on(b, service.url, key, password="not the one"), devices.WRONG_PASSWORD)
        self.assertOn(self.sync_on(b, service.url, key))
        a.ok("sync", "now")
        self.assertSame(a, b)
        self.assertIn("Farida Okonjo", a.ok("list", "employees"))

        # Additions, edits and a deletion with its cascade on both sides.
        first, second = self.employee_ids(a)[:2]
        a.ok("edit", "employees", first, "salary=77777")
        a.ok("add", "employees", "name=Ilse Marchetti", "salary=45500")
        b.ok("mark-attendance", second, "in=09:40")
        b.ok("add", "advances", "employee=" + first, "amount=1200", "date=2026-12-01")
        for d in (a, b, a):
            d.ok("sync", "now")
        self.assertSame(a, b)
        self.assertIn("77777", b.ok("show", "employees", first))
        self.assertIn("Ilse Marchetti", b.ok("list", "employees"))
        b.ok("delete", "employees", second)
        for d in (b, a):
            d.ok("sync", "now")
        self.assertSame(a, b)
        self.assertNotIn(second, self.employee_ids(a))
        self.assertFalse(any(json.loads(l).get("employee") == second for l in a.ok("list", "attendance").splitlines()))

        # A new password set on one device: the other turns off with the message, then on again.
        self.assertOn(self.sync_on(a, service.url, key, password=NEW_PASSWORD, new=True))
        self.assertRefused(b.run("sync", "now"), devices.PASSWORD_CHANGED)
        self.assertFalse(b.status()["on"])
        self.assertRefused(self.sync_on(b, service.url, key), devices.WRONG_PASSWORD)
        self.assertOn(self.sync_on(b, service.url, key, password=NEW_PASSWORD))
        self.assertSame(a, b)

        # Off, changes on both sides meanwhile, and on again.
        a.ok("sync", "off")
        a.ok("add", "employees", "name=Tomasz Wirth", "salary=39000")
        b.ok("edit", "employees", first, "salary=80001")
        b.ok("sync", "now")
        self.assertOn(self.sync_on(a, service.url, key, password=NEW_PASSWORD))
        b.ok("sync", "now")
        self.assertSame(a, b)
        self.assertIn("Tomasz Wirth", b.ok("list", "employees"))
        self.assertIn("80001", a.ok("show", "employees", first))

        # The service keeps the key only as a hash, and a removed account is refused at once.
        for name in os.listdir(os.path.dirname(db)):  # the database and its write-ahead log
            with open(os.path.join(os.path.dirname(db), name), "rb") as f:
                self.assertNotIn(key.encode(), f.read(), name)
        listed = subprocess.run([SYNCD, "--db", db, "account", "list"], capture_output=True, text=True, check=True)
        self.assertIn("Harbour Bakery", listed.stdout)
        self.assertNotIn(key, listed.stdout)
        subprocess.run([SYNCD, "--db", db, "account", "remove", "Harbour Bakery"], check=True, capture_output=True)
        self.assertRefused(a.run("sync", "now"), UNKNOWN_ACCOUNT)


class KillMidPush(ServiceCase):
    """500 employees leave a device in four pushes; the service dies with SIGKILL during one of
    them. After a restart on the same store the device's next run converges, and a fresh device
    and a bare client see every document exactly once."""

    def check(self, store, mode, push_number):
        db = self.store(store)
        key = account_add(SYNCD, db, "Quarry Lane Works")
        service = self.service(db)
        relay = Relay(service.port, service.kill)
        self.addCleanup(relay.close)
        a = self.device("a-%s-%s" % (store, mode))
        csv = os.path.join(self.root, "staff.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("Name,Salary\n" + "".join("Worker %d,%d\n" % (i, 30000 + i) for i in range(500)))
        a.ok("import", "employees", csv)

        relay.arm(mode, push_number)
        self.assertRefused(self.sync_on(a, relay.url, key), devices.NO_CONNECTION)
        self.assertTrue(relay.fired.is_set())
        self.assertIsNotNone(service.proc.poll())

        service.start()
        a.ok("sync", "now")
        self.assertIsNone(a.status()["error"])

        c = self.device("c-%s-%s" % (store, mode))
        self.assertOn(self.sync_on(c, service.url, key))
        self.assertSame(a, c)
        self.assertEqual(len(self.employee_ids(c)), 500)

        # What the service holds: every employee's document, none of them stored twice.
        client = Client(service.url, key)
        salt = base64.b64decode(client.ok("state")["salt"])
        _, tag_key = devices.sync_keys(PASSWORD, salt)
        items, _ = client.pull_all()
        blobs = collections.Counter(i["blob"] for i in items)
        self.assertEqual([b for b, n in blobs.items() if n > 1], [])
        versions = collections.Counter((i["k"], i["rev"]) for i in items)
        self.assertEqual([v for v, n in versions.items() if n > 1], [])
        tags = {i["k"] for i in items}
        employees = {devices.document_tag(tag_key, "employees/" + e) for e in self.employee_ids(a)}
        self.assertEqual(employees - tags, set())
        others = {devices.document_tag(tag_key, k) for k in ("_settings/all", "_counters/all")}
        self.assertEqual(tags - employees - others, set())

    def test_the_service_killed_during_a_push_loses_and_doubles_nothing(self):
        cases = [
            ("sqlite", "mid_request", 2),   # dies reading the push: nothing of it is stored
            ("sqlite", "after_answer", 3),  # dies after storing it, before the device hears back
            ("postgresql", "mid_request", 3),
            ("postgresql", "after_answer", 2),
        ]
        for store, mode, push_number in cases:
            with self.subTest(store=store, mode=mode, push=push_number):
                if store == "postgresql" and not PG:
                    self.skipTest(NO_PG)
                self.check(store, mode, push_number)


@unittest.skipUnless(PG, NO_PG)
class ScaleOut(ServiceCase):
    CLIENTS = 6
    PUSHES = 8
    SHARED = ["shared-%d" % i for i in range(3)]

    def test_two_instances_on_one_database_number_every_push_once_and_in_order(self):
        db = self.store("postgresql")
        key = account_add(SYNCD, db, "Northgate Clinics")
        instances = [self.service(db), self.service(db)]
        Client(instances[0].url, key).init()

        start = threading.Barrier(self.CLIENTS)
        pushes, failures = [], []

        def writer(n):
            rng = random.Random(n)
            device = uuid.uuid4().hex
            # Every client goes to both instances in turn, as behind a load balancer.
            clients = [Client(i.url, key, device) for i in instances]
            try:
                start.wait()
                for p in range(self.PUSHES):
                    size = 150 if p == 0 else rng.randint(1, 150)
                    # All clients also write the same few documents, each version with its own
                    # revision: the service keeps a version only over a lower one.
                    batch = [item("w%d-p%d-shared" % (n, p), self.SHARED[p % len(self.SHARED)])]
                    batch += [item("w%d-p%d-i%d" % (n, p, i)) for i in range(size - 1)]
                    pushes.append((clients[(n + p) % 2].push(batch), batch))
            except Exception as e:  # reported on the test's thread
                failures.append(e)

        threads = [threading.Thread(target=writer, args=(n,)) for n in range(self.CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(300)
        self.assertEqual(failures, [])
        self.assertEqual(len(pushes), self.CLIENTS * self.PUSHES)

        # Each push took all its own documents, under consecutive numbers ending at its "seq", in
        # the order "accepted" lists them; no number was handed out twice, on either instance.
        numbered, latest = [], {}
        for answer, batch in pushes:
            by_tag = {i["k"]: i for i in batch}
            accepted = answer["accepted"]
            self.assertEqual(len(accepted), len(set(accepted)))
            self.assertLessEqual(set(accepted), set(by_tag))
            self.assertLessEqual(set(by_tag) - set(accepted), {batch[0]["k"]})  # only a shared one
            seq = answer["seq"]
            self.assertIsInstance(seq, int)
            numbered.append((seq - len(accepted) + 1, seq, [by_tag[k] for k in accepted]))
        numbered.sort(key=lambda n: n[0])
        for (_, last, _), (first, _, _) in zip(numbered, numbered[1:]):
            self.assertLess(last, first)
        for first, _, stored in numbered:
            for at, version in enumerate(stored):
                latest[version["k"]] = (first + at, version)

        # Of each shared document the version with the highest revision is the one kept.
        for name in self.SHARED:
            tag = item(name, name)["k"]
            versions = [i for _, batch in pushes for i in batch if i["k"] == tag]
            self.assertEqual(latest[tag][1]["rev"], max(v["rev"] for v in versions))

        # A third client, through the other instance, pulls the latest version of every document
        # exactly once, in the order of the numbers given to them.
        reader = Client(instances[1].url, key)
        pulled, pages = reader.pull_all()
        expected = [version for _, version in sorted(latest.values(), key=lambda v: v[0])]
        self.assertEqual([blob_name(i["blob"]) for i in pulled], [blob_name(v["blob"]) for v in expected])
        seqs = [seq for _, seq, _ in pages]
        self.assertEqual(seqs, sorted(set(seqs)))
        self.assertEqual(seqs[-1], numbered[-1][1])
        self.assertGreater(len(pages), 1)


if __name__ == "__main__":
    SYNCD = sys.argv.pop(1)
    devices.TOOL = sys.argv.pop(1)
    unittest.main()
