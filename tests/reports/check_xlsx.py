#!/usr/bin/env python3
"""Makes reports of the hand-made data files with vandrel-cli and reads them back with openpyxl:
texts, merged blocks, column widths, frames, fonts, fills, alignments and the page setup.

usage: check_xlsx.py VANDREL_CLI DATA_DIR OUT_DIR"""
import subprocess
import sys
from pathlib import Path

import openpyxl

CLI, DATA, OUT = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
OUT.mkdir(parents=True, exist_ok=True)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def report(csv, out, *extra):
    path = OUT / out
    path.unlink(missing_ok=True)
    subprocess.run([CLI, "report", str(DATA / csv), "-o", str(path), *extra], check=True)
    ws = openpyxl.load_workbook(path).worksheets[0]
    # Reading a cell makes it, so the size is taken before anything is read.
    ws.rows_written = ws.max_row
    return ws


def row_texts(ws, row):
    return {c.coordinate: c.value for c in ws[row] if c.value not in (None, "")}


def merged(ws):
    return {str(r) for r in ws.merged_cells.ranges}


def fill(cell):
    f = cell.fill
    return None if f.fill_type is None else f.fgColor.rgb[-6:]


def framed(ws, block):
    """Every outer edge of the block has a medium line; the block is one cell or merged."""
    cells = ws[block]
    rows = cells if isinstance(cells, tuple) and isinstance(cells[0], tuple) else ((cells,),)
    first, last = rows[0], rows[-1]
    edges = [c.border.top for c in first] + [c.border.bottom for c in last]
    edges += [r[0].border.left for r in rows] + [r[-1].border.right for r in rows]
    return all(e is not None and e.style == "medium" for e in edges)


def common_layout(ws, model, serial):
    check(row_texts(ws, 1) == {"A1": "Тип прибора:", "C1": model}, f"row 1: {row_texts(ws, 1)}")
    check(row_texts(ws, 2) == {"A2": "Серийный номер:", "C2": serial}, f"row 2: {row_texts(ws, 2)}")
    check(row_texts(ws, 3) == {}, "row 3 is empty")
    for block in ("A1:B1", "A2:B2"):
        check(block in merged(ws), f"{block} merged")
    widths = {"A": 15, "B": 32, "C": 30}
    for letter in "ABCDEFGHIJKLMNOP":
        w = ws.column_dimensions[letter].width
        # The file format stores the width with the padding of the default font.
        check(abs(w - widths.get(letter, 15)) < 1, f"width of {letter}: {w}")
    for block in ("A1:B1", "C1", "A2:B2", "C2", "A4:P4", "A5", "B5", "C5:D5", "E5:P5"):
        check(framed(ws, block), f"{block} framed medium")
    for coord in ("A1", "C1", "A4", "A5"):
        font = ws[coord].font
        # Outline lettering is set in the model but not drawn in the file.
        check(font.name == "System" and font.sz == 14 and font.b and not font.outline
              and not font.i and font.u is None, f"font of {coord}: {font.name} {font.sz}")
        check(ws[coord].alignment.vertical == "center", f"{coord} centred vertically")
    for coord, colour in (("A1", None), ("C1", "FFCC99"), ("C2", None), ("A4", "CCFFFF"),
                          ("A5", "FFCC99"), ("E5", "FFCC99")):
        check(fill(ws[coord]) == colour, f"fill of {coord}: {fill(ws[coord])}")
    for coord, align in (("A1", "left"), ("A2", "left"), ("C1", "center"), ("A4", "center")):
        check(ws[coord].alignment.horizontal == align, f"{coord} aligned {align}")
    page_setup(ws)
    check(row_texts(ws, 5) == {"A5": "№ Ячейки", "B5": "Имя ячейки", "C5": "Режим измерения",
                               "E5": "Результат измерения"}, f"row 5: {row_texts(ws, 5)}")


def page_setup(ws):
    """A4 landscape, one page wide, narrow margins, centred, numbered pages; rows as tall as the
    14-point text needs."""
    setup = ws.page_setup
    check(setup.orientation == "landscape" and int(setup.paperSize) == 9, "A4 landscape")
    check(ws.sheet_properties.pageSetUpPr.fitToPage and int(setup.fitToWidth or 1) == 1
          and int(setup.fitToHeight) == 0, "fitted to one page wide (1 is the default width)")
    m = ws.page_margins
    check((m.left, m.right, m.top, m.bottom) == (0.25, 0.25, 0.75, 0.75), "narrow margins")
    check(ws.print_options.horizontalCentered, "centred horizontally")
    check(ws.oddFooter.center.text == "Стр. &P из &N", f"footer: {ws.oddFooter.center.text}")
    check(ws.row_dimensions[1].height == 18.75 and ws.row_dimensions[3].height is None,
          "row heights")


def result_row_start(ws, row):
    """Cell number centred and cell name left, framed, in the report's font, without fill."""
    for coord, align in (("A%d" % row, "center"), ("B%d" % row, "left")):
        cell = ws[coord]
        check(cell.alignment.horizontal == align and cell.alignment.vertical == "center",
              f"{coord} aligned {align}")
        check(cell.font.name == "System" and cell.font.sz == 14 and cell.font.b
              and not cell.font.outline, f"font of {coord}")
        check(fill(cell) is None and framed(ws, coord), f"{coord} framed, no fill")


def tg50():
    ws = report("report_tg50.csv", "tg50.xlsx")
    common_layout(ws, "TG50", "0012   0034")
    check(row_texts(ws, 4) == {"A4": "Объект №: 1 - Щит 2"}, f"row 4: {row_texts(ws, 4)}")
    rows = {
        6: ("Rx 2П", {"E6": " 25 Om"}),
        7: ("Rx 3П", {"E7": "25.3 Om"}),
        8: ("Rx 4П", {"E8": "1.50 Om"}),
        9: ("R удельное 4П 10м.", {"E9": "62.9 Om*m"}),
        10: ("R удельное 4П 20м.", {}),
        11: ("Rед. 3П", {"E11": "Rобщ.: 2.5 Om", "K11": "ТОК В Rед НИЖЕ ДОПУСТИМОГО"}),
        12: ("Rед. 4П", {"E12": "Rобщ.: 2.50 Om", "K12": "Rед: 11.90 kOm"}),
        13: ("Rx 2клещевой", {"E13": "110 Om"}),
        14: ("Rx 2клещевой", {"E14": "БОЛЕЕ 100 Ом"}),
        15: (None, {"E15": "Режим: Неизвестен"}),
    }
    for row, (mode, results) in rows.items():
        texts = row_texts(ws, row)
        check(texts.get("A%d" % row) == str(row - 5), f"cell number in row {row}: {texts}")
        result_row_start(ws, row)
        expected = dict(results)
        if mode:
            expected["C%d" % row] = mode
        got = {k: v for k, v in texts.items() if k[0] not in "AB"}
        check(got == expected, f"row {row}: {got} != {expected}")
    for row in (6, 7, 8, 9, 10, 13, 14):
        for block in ("C%d:D%d" % (row, row), "E%d:P%d" % (row, row)):
            check(block in merged(ws) and framed(ws, block), f"{block} merged and framed")
    for block in ("E11:J11", "K11:P11", "E12:J12", "K12:P12", "E15:P15"):
        check(block in merged(ws) and framed(ws, block), f"{block} merged and framed")
    # Mode 7: C and D are neither merged nor framed nor written.
    check(not any(r.startswith("C15") for r in merged(ws)), "C15 not merged")
    check(ws["C15"].border.left.style is None and ws["D15"].border.top.style is None,
          "C15:D15 unframed")
    check(row_texts(ws, 16) == {}, "row 16 separates the blocks")
    check(row_texts(ws, 17) == {"A17": "Объект №: 3 - Края"}, f"row 17: {row_texts(ws, 17)}")
    check(ws["A19"].value == "3" and ws["A20"].value == "100", "cells 3 and 100 in order")
    check(ws.rows_written == 20, f"nothing after row 20: {ws.rows_written}")

    # The object report of an object without results: heading rows and the block heading.
    ws = report("report_tg50.csv", "tg50_object2.xlsx", "--object", "2")
    common_layout(ws, "TG50", "0012   0034")
    check(row_texts(ws, 4) == {"A4": "Объект №: 2 - Пусто"}, f"row 4: {row_texts(ws, 4)}")
    check(ws.rows_written == 5, f"object 2 report ends at row 5: {ws.rows_written}")


def mx41():
    ws = report("report_mx41.csv", "mx41.xlsx")
    common_layout(ws, "MX-41", "0007   0193")
    labels = ["Сопротивление изоляции: ", None, "Rtek:", None, "R15сек:", None, "R60сек:", None,
              "R600сек:", None, "Kabs:", None, "Kpol:", None]
    insulation = {
        6: ["U: 500 В", "12.3 ГОм", "1.00 ГОм", "2.50 ГОм", "5.00 ГОм", "2.50", "2.00"],
        7: ["U: 50 В", "56 кОм", "0 кОм", " ---- ", "500 МОм", " ---- ", " ---- "],
        8: ["U: 500 В", " ---- ", "0 кОм", "5 кОм", "0 кОм", "999", "0.00"],
    }
    for row, values in insulation.items():
        it = iter(values)
        expected = {}
        for i, label in enumerate(labels):
            coord = "%s%d" % ("CDEFGHIJKLMNOP"[i], row)
            expected[coord] = label if label is not None else next(it)
            check(framed(ws, coord), f"{coord} framed")
        got = {k: ws[k].value for k in expected}
        check(got == expected, f"row {row}: {got} != {expected}")
        result_row_start(ws, row)
        check(ws["C%d" % row].alignment.horizontal == "left", f"C{row} left")
        check(ws["D%d" % row].alignment.horizontal == "center", f"D{row} centred")
        check(not any(r.startswith("C%d:" % row) for r in merged(ws)), f"row {row} not merged")
    merged_rows = {
        9: ("Классификационное напряжение:", "1500 В"),
        10: ("Классификационное напряжение:", "БОЛЕЕ 1.5 кВ"),
        11: ("Напряжение пробоя разрядника:", "МЕНЕЕ 100В."),
        12: ("Напряжение пробоя разрядника:", "100 В"),
        13: ("Напряжение пробоя разрядника:", "НЕТ ПРОБОЯ"),
        14: ("Сопротивление металлосвязи:", "0.05 Ом"),
        15: ("Сопротивление металлосвязи:", "БOЛЕЕ 10 кОм"),
    }
    for row, (label, value) in merged_rows.items():
        got = {k: v for k, v in row_texts(ws, row).items() if k[0] not in "AB"}
        check(got == {"C%d" % row: label, "E%d" % row: value}, f"row {row}: {got}")
        for block, align in (("C%d:D%d" % (row, row), "left"), ("E%d:P%d" % (row, row), "center")):
            check(block in merged(ws) and framed(ws, block), f"{block} merged and framed")
            check(ws[block.split(":")[0]].alignment.horizontal == align, f"{block} {align}")
    for row in (16, 17):  # kinds 0 and 4: number and name only
        check(set(row_texts(ws, row)) == {"A%d" % row, "B%d" % row}, f"row {row}")
        check(ws["C%d" % row].border.left.style is None, f"C{row} unframed")
    check(ws.rows_written == 17, f"nothing after row 17: {ws.rows_written}")


tg50()
mx41()
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
