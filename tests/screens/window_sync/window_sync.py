#!/usr/bin/python3
"""The window's sync against the service's test double on loopback: turned on through the sync
section's dialog with the program's own engine and keyring, a record reaches a second device (the
command-line tool), and closing the window during a run keeps what the run brought in.

Usage: window_sync.py TALLIVANT WINDOW_SYNC_CHECK
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "sync"))
import sync_end_to_end as e2e  # noqa: E402


def names(device):
    return sorted(json.loads(line)["name"] for line in device.ok("list", "employees").splitlines())


def main():
    e2e.TOOL, check = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="tallivant-window-sync-")
    double = e2e.Double(root)
    devices = []
    try:
        window, desk = e2e.Device(root, "window"), e2e.Device(root, "desk")
        devices += [window, desk]
        env = dict(window.env, QT_QPA_PLATFORM="offscreen")

        def run_window(*args):
            p = subprocess.run([check, args[0], window.data, *args[1:]], env=env, capture_output=True, text=True,
                               timeout=180)
            sys.stdout.write(p.stdout)
            sys.stderr.write(p.stderr)
            if p.returncode != 0:
                raise AssertionError("window_sync_check %s failed (%d)" % (args[0], p.returncode))

        run_window("on", double.url, e2e.ACCOUNT, e2e.PASSWORD)
        rc, _, err = desk.sync_on(double)
        assert rc == 0, err
        assert names(desk) == ["Asha Window"], names(desk)
        for secret in e2e.encodings(e2e.PASSWORD) + e2e.encodings(e2e.ACCOUNT):
            for path in window.files():
                with open(path, "rb") as f:
                    assert secret not in f.read(), "a secret in " + path

        desk.ok("add", "employees", "name=Bilal Desk", "status=Active", "shift=09:00", "salary=25000")
        desk.ok("sync", "now")
        double.fail_next("pull", "slow")
        run_window("close")
        assert names(window) == ["Asha Window", "Bilal Desk"], names(window)
        status = window.status()
        assert status["on"] and status["error"] is None, status
        print("ok")
    finally:
        for d in devices:
            d.stop()
        double.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
