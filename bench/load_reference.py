#!/usr/bin/env python3
"""Times Python's json module loading the same data folder, as a reference for the load benchmark."""
import json
import sys
import time

folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tallivant-bench-2000-60000-2000-2000"
names = ["settings", "counters", "employees", "attendance", "leaves", "advances"]
best = None
for _ in range(10):
    start = time.perf_counter()
    for name in names:
        try:
            with open(f"{folder}/{name}.json.json", "rb") as f:
                json.loads(f.read().decode("utf-8"))
        except FileNotFoundError:
            pass
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(f"python json load of {folder}: best of 10 = {best * 1000:.1f} ms")
