"""Times what a user would otherwise use to read the import benchmark's files: pandas.read_csv on
the CSV and openpyxl's read-only mode on the XLSX (every row read to a list of values).
Usage: import_reference.py FOLDER [runs]"""
import sys
import time

import openpyxl
import pandas

folder = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3


def best(work, n):
    """The best and the median wall time, and the best CPU time of the process, in seconds."""
    times, cpu = [], []
    for _ in range(n):
        start, start_cpu = time.perf_counter(), time.process_time()
        work()
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    return min(times), sorted(times)[len(times) // 2], min(cpu)


def read_csv():
    frame = pandas.read_csv(f"{folder}/staff.csv")
    assert len(frame) == 200000


def read_xlsx():
    wb = openpyxl.load_workbook(f"{folder}/staff.xlsx", read_only=True)
    rows = [row for row in wb.worksheets[0].iter_rows(values_only=True)]
    wb.close()
    assert len(rows) == 200000


for label, work, n in (("pandas.read_csv", read_csv, runs), ("openpyxl read-only", read_xlsx, max(1, runs // 2))):
    low, median, cpu = best(work, n)
    print(f"{label:24s} best {low * 1000:9.1f} ms   median {median * 1000:9.1f} ms   "
          f"best CPU {cpu * 1000:9.1f} ms   ({n} runs)")
