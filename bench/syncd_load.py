#!/usr/bin/python3
"""Load on running tallivant-syncd instances over HTTP, with the service's own client's habits (a
fresh connection per request, bodies of up to 150 items).

  syncd_load.py push --url URL[,URL...] --key KEY [--clients 100] [--items 150] [--rounds 5]
      Every client pushes ROUNDS pushes of ITEMS new items one after another, all clients at once,
      client n through the n-th address in turn (as behind a load balancer). Prints throughput and
      latency of the pushes.
  syncd_load.py pull --url URL --key KEY [--requests 300] [--stored N]
      One client asks for pull pages from random places in the first N stored items. Prints the
      latency of a page.

The request bodies are made before the clock starts; latency is from sending the request to
having read the whole answer, as a device waits for it.
"""
import argparse
import os
import random
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "syncd"))
from syncd_harness import Client, item  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def report(label, latencies):
    ms = [x * 1000 for x in latencies]
    print("%s: %d requests, latency ms: median %.1f, p90 %.1f, p99 %.1f, max %.1f"
          % (label, len(ms), statistics.median(ms), percentile(ms, 90), percentile(ms, 99), max(ms)))


def push_load(urls, key, clients, items, rounds):
    run = "%x" % int(time.time() * 1000)
    Client(urls[0], key).init()  # the account may be new; an initialised one keeps its password
    bodies = []
    for c in range(clients):
        client = Client(urls[c % len(urls)], key)
        bodies.append((client, [client.body(items=[item("%s-c%d-r%d-i%d" % (run, c, r, i)) for i in range(items)])
                                for r in range(rounds)]))
    latencies, refused, failures = [], [], []
    lock = threading.Lock()
    start = threading.Barrier(clients + 1)

    def worker(client, pushes):
        mine = []
        try:
            start.wait()
            for data in pushes:
                began = time.perf_counter()
                status, answer = client.send("push", data)
                mine.append(time.perf_counter() - began)
                if status != 200 or len(answer.get("accepted", [])) != items:
                    refused.append((status, answer if status != 200 else len(answer.get("accepted", []))))
        except Exception as e:  # counted and shown below
            failures.append(repr(e))
        with lock:
            latencies.extend(mine)

    threads = [threading.Thread(target=worker, args=b) for b in bodies]
    for t in threads:
        t.start()
    start.wait()
    began = time.perf_counter()
    for t in threads:
        t.join()
    seconds = time.perf_counter() - began
    requests = len(latencies)
    print("push: %d clients x %d pushes of %d items through %d instance(s): %.2f s, %.0f items/s, %.1f requests/s"
          % (clients, rounds, items, len(urls), seconds, requests * items / seconds, requests / seconds))
    report("push", latencies)
    if refused or failures:
        print("push: %d refused, %d failed, for example %r" % (len(refused), len(failures), (refused + failures)[0]))
        return 1
    return 0


def pull_load(url, key, requests, stored):
    client = Client(url, key)
    rng = random.Random(42)
    bodies = [client.body(since=rng.randrange(stored)) for _ in range(requests)]
    latencies, sizes = [], []
    for data in bodies:
        began = time.perf_counter()
        status, answer = client.send("pull", data)
        latencies.append(time.perf_counter() - began)
        if status != 200:
            print("pull answered %d: %r" % (status, answer))
            return 1
        sizes.append(len(answer.get("items", [])))
    print("pull: pages of %d items on average from random places in %d stored items" % (statistics.mean(sizes), stored))
    report("pull", latencies)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=["push", "pull"])
    parser.add_argument("--url", required=True, help="comma-separated addresses of the instances")
    parser.add_argument("--key", required=True, help="an account key")
    parser.add_argument("--clients", type=int, default=100)
    parser.add_argument("--items", type=int, default=150)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--requests", type=int, default=300)
    parser.add_argument("--stored", type=int, default=1000000)
    args = parser.parse_args()
    urls = args.url.split(",")
    if args.mode == "push":
        return push_load(urls, args.key, args.clients, args.items, args.rounds)
    return pull_load(urls[0], args.key, args.requests, args.stored)


if __name__ == "__main__":
    sys.exit(main())
