"""Writes the import benchmark's files: a CSV of 200,000 data rows (about 15 MB, under the 15 MB
import limit) and an XLSX of 200,000 rows (the header and 199,999 data rows, the most an import
takes) written by openpyxl. The workbook has three columns: openpyxl writes about 50 bytes of XML
per text cell, and a worksheet must stay within the 32 MiB a part may expand to.
Usage: import_data.py FOLDER"""
import csv
import datetime
import os
import random
import sys
import zipfile

import openpyxl

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
random.seed(7)
first = ["Asha", "Bilal", "Chen", "Dina", "Emeka", "Farah", "Gita", "Hamza", "Irene", "Jamal", "Kiran", "Lina"]
last = ["Khan", "Rao", "Okafor", "Haddad", "Silva", "Nair", "Wong", "Ahmed", "Mensah", "Iyer"]
depts = ["Admin", "Sales", "Production", "Operations", "Accounts", "Store", "Security", "Drivers"]
titles = ["Clerk", "Supervisor", "Operator", "Driver", "Guard", "Accountant", "Manager", "Helper"]


def person(i):
    name = f"{random.choice(first)} {random.choice(last)} {i}"
    joined = datetime.date(2015, 1, 1) + datetime.timedelta(days=random.randrange(3650))
    return name, random.choice(depts), random.choice(titles), joined, random.randrange(20000, 250000)


with open(os.path.join(folder, "staff.csv"), "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    w.writerow(["Name", "Department", "Designation", "Phone", "Joining date", "Monthly salary", "Shift starts at"])
    for i in range(200000):
        name, dept, title, joined, salary = person(i)
        w.writerow([name, dept, title, f"+92 300 {random.randrange(10**7):07d}", joined.strftime("%d/%m/%Y"),
                    f"{salary:,}", "09:00"])

wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Staff")
ws.append(["Name", "Joining date", "Monthly salary"])
for i in range(199999):
    name, dept, title, joined, salary = person(i)
    ws.append([name, joined, salary])
wb.save(os.path.join(folder, "staff.xlsx"))
for name in ("staff.csv", "staff.xlsx"):
    print(name, os.path.getsize(os.path.join(folder, name)), "bytes")
with zipfile.ZipFile(os.path.join(folder, "staff.xlsx")) as z:
    print("worksheet", z.getinfo("xl/worksheets/sheet1.xml").file_size, "bytes of XML")
