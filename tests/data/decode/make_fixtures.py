#!/usr/bin/env python3
"""Writes the hand-made data files of the decode test (cp1251, CRLF, 101 lines) and the lines
`vandrel-cli decode` must print for them. The result texts are written out by hand here."""
import struct

def crc8(data):
    crc = 0xFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = ((crc << 1) ^ 0x31) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc

def record(obj, cell, data, corrupt=False):
    body = bytes([2, obj, cell]) + data
    crc = crc8(body) ^ (0x01 if corrupt else 0)
    return (bytes([len(body), crc]) + body).hex().upper()

def f(x):
    return struct.pack('<f', x)

def tg50(mode_byte, value1, value2=0.0, spacing_byte=0):
    return bytes([mode_byte, spacing_byte]) + f(value1) + f(value2)

def write(name, model, serial1, serial2, objects, expected):
    lines = [f'{model};{serial1};{serial2}']
    for n in range(1, 101):
        obj = objects.get(n, {'name': '', 'cells': {}})
        names = [''] * 100
        records = [''] * 100
        for c, (cell_name, rec) in obj['cells'].items():
            names[c - 1] = cell_name
            records[c - 1] = rec
        lines.append(';'.join([obj['name']] + names + records))
    with open(name + '.csv', 'wb') as out:
        out.write(''.join(l + '\r\n' for l in lines).encode('cp1251'))
    with open(name + '.expected', 'w', encoding='utf-8', newline='\n') as out:
        out.writelines('\t'.join(map(str, row)) + '\n' for row in expected)

# Earth tester: one cell per mode, thresholds of the texts' own examples.
o1 = 'Контур заземления ТП-2'
tg_cells = {
    1: ('Стойка 1', record(1, 1, tg50(0x00, 25.3)), 'Режим: Rx 2П | Rx:  25 Om'),
    2: ('Стойка 2', record(1, 2, tg50(0x08, 25.3)), 'Режим: Rx 2П | Rx: 25.3 Om'),
    3: ('Стойка 3', record(1, 3, tg50(0x00, 123.9)), 'Режим: Rx 2П | Rx: 123 Om'),
    4: ('Ввод', record(1, 4, tg50(0x00, 5000.0)), 'Режим: Rx 2П | Rx: 5.00 kOm'),
    5: ('Шина PE', record(1, 5, tg50(0x20, 0.25)), 'Режим: Rx 2П | Rx: 250 mOm'),
    6: ('Грунт', record(1, 6, tg50(0x0B, 1.0, spacing_byte=20)),
        'Режим: R удельное 4П  | 10м. | Rуд: 62.9 Om*m'),
    7: ('Электрод 1', record(1, 7, tg50(0x0C, 2.5, 12000.0)),
        'Режим: Rед. 3П | Rобщ.: 2.5 OmТОК В Rед НИЖЕ ДОПУСТИМОГО'),
    8: ('Клещи', record(1, 8, tg50(0x06, 120.0)), 'Режим: Rx 2клещевой | БОЛЕЕ 100 Ом'),
    9: ('Неизвестно', record(1, 9, tg50(0x07, 1.0)), 'Режим: Неизвестен'),
    10: ('Порченая', record(1, 10, tg50(0x00, 25.3), corrupt=True), ''),
    11: ('Без записи', '', ''),
}
write('tg50', 'TG50', '0001', '0002',
      {1: {'name': o1, 'cells': {c: (n, r) for c, (n, r, _) in tg_cells.items()}},
       3: {'name': 'Пустой объект', 'cells': {}},
       100: {'name': 'Последний', 'cells': {100: ('Сотая', record(100, 100, tg50(0x08, 25.3)))}}},
      [(1, c, o1, n, t) for c, (n, r, t) in tg_cells.items()] +
      [(100, 100, 'Последний', 'Сотая', 'Режим: Rx 2П | Rx: 25.3 Om')])

def mx_insulation(kind, r15, r60, r600, r):
    return bytes([kind]) + f(r15) + f(r60) + f(r600) + f(r)

def mx_voltage(kind, volts):
    return bytes([kind]) + struct.pack('<H', volts)

o2 = 'Щит ВРУ-1'
mx_cells = {
    1: ('Кабель ввода', record(2, 1, mx_insulation(50, 1e9, 2.5e9, 5e9, 1.23e10)),
        'Сопротивление изоляции:  Напряжение: 500 В| R: 12.3 ГОм| R15сек: 1.00 ГОм| '
        'R60сек: 2.50 ГОм| R600сек: 5.00 ГОм| K абсорб.: 2.50| K поляр.: 2.00'),
    2: ('Классиф.', record(2, 2, mx_voltage(1, 1500)), 'Классификационное напряжение: 1500 В'),
    3: ('Классиф. 2', record(2, 3, mx_voltage(1, 1501)),
        'Классификационное напряжение: БОЛЕЕ 1.5 кВ'),
    4: ('Разрядник', record(2, 4, mx_voltage(2, 99)),
        'Напряжение пробоя разрядника: МЕНЕЕ 100В.'),
    5: ('Разрядник 2', record(2, 5, mx_voltage(2, 3100)),
        'Напряжение пробоя разрядника: НЕТ ПРОБОЯ'),
    6: ('Металлосвязь', record(2, 6, bytes([3]) + f(10101.0)),
        'Сопротивление металлосвязи: БOЛЕЕ 10 кОм'),
    7: ('Металлосвязь 2', record(2, 7, bytes([3]) + f(0.05)),
        'Сопротивление металлосвязи: 0.05 Ом'),
    8: ('Обрыв', record(2, 8, mx_insulation(100, 0.0, 5e8, -1.0, 1234.0)),
        'Сопротивление изоляции:  Напряжение: 1000 В| R: 1 кОм| R15сек: 0 кОм| '
        'R60сек: 500 МОм| R600сек:  ---- | K абсорб.:  ---- | K поляр.:  ---- '),
}
write('mx41', 'MX-41', '0007', '0193',
      {2: {'name': o2, 'cells': {c: (n, r) for c, (n, r, _) in mx_cells.items()}}},
      [(2, c, o2, n, t) for c, (n, r, t) in mx_cells.items()])

# A model whose results are not decoded: the identity and the records are dropped on open.
write('other', 'LQR-700', '1111', '2222',
      {5: {'name': 'Объект', 'cells': {1: ('Ячейка', record(5, 1, tg50(0x00, 25.3)))}}},
      [(5, 1, 'Объект', 'Ячейка', '')])
