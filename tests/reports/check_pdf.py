#!/usr/bin/env python3
"""Prints reports in a real office suite: makes the device reports of a full insulation-tester
store and of a full earth-tester store and an object report with vandrel-cli, converts them to PDF
with LibreOffice and checks the pages with poppler: every page A4 landscape; as many pages as the
workbook's page breaks make, so the suite cut the sheet nowhere else (a sheet too wide for the
page would add pages that hold only its right-hand columns); every page holds cell names (column
B) and its footer "Стр. k из N"; no block heading stands at the foot of a page; a cell name of 20
characters is printed whole, left of the text of the next column.

usage: check_pdf.py VANDREL_CLI OUT_DIR
Exits with 77 (skipped) when soffice is not installed."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import openpyxl

sys.path.insert(0, str(Path(__file__).parent))
import make_fixtures  # noqa: E402

CLI, OUT = sys.argv[1], Path(sys.argv[2])
# soffice is given up only when it has used no processor time and written nothing for this long.
STALL_SECONDS = 180
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def group_cpu_ticks(pgid):
    """Processor time used so far by the processes of a process group (and their ended children)."""
    total = 0
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == pgid:
            total += sum(int(f) for f in fields[11:15])  # utime stime cutime cstime
    return total


def convert(files, outdir):
    """soffice --convert-to pdf, with a profile folder of its own so parallel runs do not meet."""
    profile = Path(tempfile.mkdtemp(prefix="vandrel-lo-"))
    command = ["soffice", "-env:UserInstallation=" + profile.as_uri(), "--headless",
               "--convert-to", "pdf", "--outdir", str(outdir), *map(str, files)]
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    last, last_change = None, time.monotonic()
    try:
        while proc.poll() is None:
            time.sleep(1)
            pdfs = [f.with_suffix(".pdf") for f in files]
            progress = (group_cpu_ticks(proc.pid),
                        sum(p.stat().st_size for p in pdfs if p.exists()))
            if progress != last:
                last, last_change = progress, time.monotonic()
            elif time.monotonic() - last_change > STALL_SECONDS:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                sys.exit(f"soffice made no progress for {STALL_SECONDS} s")
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if proc.returncode != 0:
        sys.exit(f"soffice failed with {proc.returncode}")


def report(data, name, *extra):
    path = OUT / name
    path.unlink(missing_ok=True)
    path.with_suffix(".pdf").unlink(missing_ok=True)
    done = subprocess.run([CLI, "report", str(data), "-o", str(path), *extra], check=True,
                          capture_output=True, text=True)
    check(done.stdout.strip() == str(path), f"{name}: stdout names the file: {done.stdout!r}")
    return path


def check_pdf(xlsx):
    name = xlsx.name
    pdf = xlsx.with_suffix(".pdf")
    info = subprocess.run(["pdfinfo", str(pdf)], check=True, capture_output=True, text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    breaks = len(openpyxl.load_workbook(xlsx).worksheets[0].row_breaks.brk)
    check(pages == breaks + 1, f"{name}: {pages} pages, the page breaks make {breaks + 1}")

    sizes = subprocess.run(["pdfinfo", "-f", "1", "-l", str(pages), str(pdf)], check=True,
                           capture_output=True, text=True).stdout
    for page, w, h in re.findall(r"^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+)", sizes, re.M):
        check(abs(float(w) - 841.89) < 1 and abs(float(h) - 595.28) < 1,
              f"{name}: page {page} is {w} x {h}, not A4 landscape")

    text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], check=True,
                          capture_output=True, text=True).stdout
    for k, page in enumerate(text.split("\f")[:pages], start=1):
        lines = [line.strip() for line in page.splitlines() if line.strip()]
        check(lines and lines[-1] == f"Стр. {k} из {pages}", f"{name}: footer of page {k}")
        check("Ячейка" in page, f"{name}: page {k} holds no cell name (column B)")
        body = lines[:-1]
        check(body and "Объект №:" not in body[-1] and "№ Ячейки" not in body[-1],
              f"{name}: page {k} ends with a block heading: {body[-1:]}")
    check_names_fit(pdf, name)
    return pages


def check_names_fit(pdf, name):
    """Every "... №NNN" cell name ends left of the mode text in column C on its line."""
    html = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], check=True,
                          capture_output=True, text=True).stdout
    column_c = ("Классификационное", "Напряжение", "Сопротивление")
    faults = []
    for page in html.split("<page ")[1:]:
        words = [(float(x0), float(y0), float(x1), w) for x0, y0, x1, w in re.findall(
            r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>',
            page)]
        names = [w for w in words if re.fullmatch(r"№\d{3}", w[3])]
        for x0, y0, _, word in words:
            if word not in column_c:
                continue
            numbers = [w for w in names if abs(w[1] - y0) < 1 and w[0] < x0]
            if not numbers:
                faults.append(f"the cell name before {word!r} at y={y0:.0f} is cut")
            elif numbers[-1][2] > x0:
                faults.append(f"cell name {numbers[-1][3]} at y={y0:.0f} runs under column C")
    check(not faults, f"{name}: {len(faults)} rows whose name does not fit, e.g. {faults[:1]}")


if shutil.which("soffice") is None:
    print("soffice (libreoffice-calc-nogui) is not installed")
    sys.exit(77)
OUT.mkdir(parents=True, exist_ok=True)
mx41, tg50 = OUT / "dense_mx41.csv", OUT / "dense_tg50.csv"
mx41.write_bytes(make_fixtures.dense_mx41())
tg50.write_bytes(make_fixtures.dense_tg50())
reports = [report(mx41, "mx41_device.xlsx"), report(tg50, "tg50_device.xlsx"),
           report(mx41, "mx41_object_1.xlsx", "--object", "1")]
convert(reports, OUT)
for xlsx in reports:
    print(f"{xlsx.name}: {check_pdf(xlsx)} pages")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
