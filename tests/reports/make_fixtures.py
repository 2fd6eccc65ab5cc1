#!/usr/bin/env python3
"""Writes the hand-made data files the report read-back test uses: tests/data/report_tg50.csv
(every earth-tester mode and its limits) and tests/data/report_mx41.csv (every insulation-tester
kind). dense_mx41() and dense_tg50() give full stores for the tests that make them on the fly.
Data files are code page 1251 with CR LF line ends: 101 lines of 3 and 201 fields."""
import struct
import sys
from pathlib import Path


def crc8(data):
    crc = 0xFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = ((crc << 1) ^ 0x31) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def record(obj, cell, data):
    body = bytes([2, obj, cell]) + data
    return (bytes([len(body), crc8(body)]) + body).hex().upper()


def single(x):
    return struct.pack("<f", x)


def earth(mode_byte, spacing_byte, x, y=0.0):
    return bytes([mode_byte, spacing_byte]) + single(x) + single(y)


def insulation(kind, r15, r60, r600, rtek):
    return bytes([kind]) + single(r15) + single(r60) + single(r600) + single(rtek)


def voltage(kind, v):
    return bytes([kind]) + struct.pack("<H", v)


def data_file(model, serial1, serial2, objects):
    """objects: {n: (name, {cell: (cell name, data bytes or None)})}"""
    lines = [";".join([model, serial1, serial2])]
    for n in range(1, 101):
        name, cells = objects.get(n, ("", {}))
        names = [cells.get(c, ("", None))[0] for c in range(1, 101)]
        records = []
        for c in range(1, 101):
            data = cells.get(c, ("", None))[1]
            records.append(record(n, c, data) if data is not None else "")
        lines.append(";".join([name] + names + records))
    return ("\r\n".join(lines) + "\r\n").encode("cp1251")


def tg50():
    cells = {
        1: ("Rx 2", earth(0x00, 0, 25.3)),
        2: ("Rx 3", earth(0x09, 0, 25.3)),
        3: ("Rx 4", earth(0x12, 0, 1.5)),
        4: ("Rуд", earth(0x0B, 20, 1.0)),
        5: ("Rуд выход", earth(0x0B, 41, 12000.0)),
        6: ("Rед 3", earth(0x0C, 0, 2.5, 12000.0)),
        7: ("Rед 4", earth(0x15, 0, 2.5, 11900.0)),
        8: ("Клещи", earth(0x06, 0, 110.0)),
        9: ("Клещи выход", earth(0x06, 0, 110.5)),
        10: ("Неизвестен", earth(0x07, 0, 1.0)),
    }
    objects = {
        1: ("Щит 2", cells),
        2: ("Пусто", {1: ("Без записи", None)}),
        3: ("Края", {3: ("Третья", earth(0x00, 0, 5.0)), 100: ("Сотая", earth(0x08, 0, 5.0))}),
    }
    return data_file("TG50", "0012", "0034", objects)


def mx41():
    cells = {
        1: ("Изоляция", insulation(50, 1e9, 2.5e9, 5e9, 1.23e10)),
        2: ("Нет R60", insulation(5, 0.0, -1.0, 5e8, 56000.0)),
        3: ("Kabs 999", insulation(50, 2.0, 5000.0, 0.0, -5.0)),
        4: ("Класс 1500", voltage(1, 1500)),
        5: ("Класс 1501", voltage(1, 1501)),
        6: ("Пробой 99", voltage(2, 99)),
        7: ("Пробой 100", voltage(2, 100)),
        8: ("Пробой 3100", voltage(2, 3100)),
        9: ("Связь", bytes([3]) + single(0.05)),
        10: ("Связь выход", bytes([3]) + single(10101.0)),
        11: ("Вид 0", insulation(0, 1.0, 1.0, 1.0, 1.0)),
        12: ("Вид 4", insulation(4, 1.0, 1.0, 1.0, 1.0)),
    }
    return data_file("MX-41", "0007", "0193", {1: ("Подстанция", cells)})


def dense_mx41():
    """Every cell of every object holds a record, the insulation tester's kinds in turn."""
    objects = {}
    for n in range(1, 101):
        cells = {}
        for c in range(1, 101):
            kind = c % 4
            if kind == 0:
                data = insulation(50, 1e9, 2.5e9, 5e9, 1.23e10 + c)
            elif kind in (1, 2):
                data = voltage(kind, 100 + c * 10)
            else:
                data = bytes([3]) + single(0.05 * c)
            # 20 characters, the longest cell name an instrument holds.
            cells[c] = ("Ячейка щита ВРУ №%03d" % c, data)
        objects[n] = ("Объект %d" % n, cells)
    return data_file("MX-41", "0007", "0193", objects)


def dense_tg50():
    """Every cell of every object holds a record, the earth tester's modes in turn."""
    objects = {}
    for n in range(1, 101):
        cells = {c: ("Ячейка %d" % c, earth((c % 8) | 0x08, 20, 25.3 + c, 2.5))
                 for c in range(1, 101)}
        objects[n] = ("Объект %d" % n, cells)
    return data_file("TG50", "0012", "0034", objects)


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent.parent / "data")
    (out / "report_tg50.csv").write_bytes(tg50())
    (out / "report_mx41.csv").write_bytes(mx41())
