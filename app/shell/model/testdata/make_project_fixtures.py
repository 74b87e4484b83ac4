#!/usr/bin/env python3
"""Writes the .vln fixtures of the project-file tests, field by field from
the file's documented layout, independently of the C++ reader and writer.

Run from anywhere: python3 make_project_fixtures.py  (writes beside itself).
Texts are Windows-1252; every number is little-endian.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def i16(v):
    return struct.pack('<h', v)


def u16(v):
    return struct.pack('<H', v)


def i32(v):
    return struct.pack('<i', v)


def text(s):
    b = s.encode('cp1252')
    return u16(len(b)) + b


def fixed81(s, tail=b''):
    """80 characters at most, a zero byte, then filler up to 81 bytes."""
    b = s.encode('cp1252')[:80] + b'\0' + tail
    return (b + b'\0' * 81)[:81]


def scramble(s):
    """Reversed, every byte inverted."""
    return bytes(255 - c for c in reversed(s.encode('cp1252')))


def scrambled_text(s):
    b = scramble(s)
    return u16(len(b)) + b


def element(code, name, file_name, flags=None, module=None, version=20):
    out = i16(code) + text(name) + text(file_name)
    if code == 1:
        out += u16(flags)
        if version >= 19:
            out += text(module[0]) + text(module[1])
    return out


def table(name, file_name, flags, position, elements, password=None, key=None):
    out = text(name) + text(file_name) + u16(flags) + u16(position)
    out += i16(len(elements)) + b''.join(elements)
    if password is not None:
        out += scrambled_text(password) + i32(key)
    return out


def header(version, name, master, admin, icon, icon_tail=b'', app_type=0, include_pw=0, help_level=0,
           links=''):
    out = b'WVLNPJ' + i16(version)
    out += text(name)
    out += scrambled_text(master) if master else text('')
    out += scrambled_text(admin) if admin else text('')
    out += text('(c) Muster GmbH') + text('Profi') + text('Anna M\u00fcller, Jens Kr\u00e4mer')
    out += i16(3) + i16(7)
    out += text('Adressen und Auftr\u00e4ge') + text('reserviert')
    out += u16(app_type) + u16(include_pw) + fixed81(icon, icon_tail) + u16(help_level)
    out += text(links)
    return out


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


# Version 20, master password: every table carries its password and key.
v20_tables = [
    table('Kunden', 'Kunden.dat', 0x000F, 1, [
        element(1, 'Eingabe', 'Formulare\\Eingabe.frm', 0xFEFF, ('Eingabe', 'Formulare\\Eingabe.mod')),
        element(2, 'Liste', 'Berichte\\Liste.ber'),
        element(3, 'Export', 'Export.job'),
        element(5, 'Modul', 'Kunden.mod'),
        element(1, 'Suche', 'Formulare\\Suche.frm', 0x0101, ('', '')),
    ], password='Kunde1', key=0x12345678 ^ 0x0BADF00D),
    table('Artikel', '..\\Lager\\Artikel.dat', 0x001B, 0x0102, [
        element(1, 'Gr\u00f6\u00dfe', '..\\Gemeinsam\\Gr\u00f6\u00dfe.frm', 0x0000, ('M', 'M.mod')),
    ], password='', key=-1 ^ 0x0BADF00D),
]
write('project_v20.vln',
      header(20, 'Auftr\u00e4ge', 'Geheim', 'Chef', 'Bilder\\Auftrag.ico', app_type=1, include_pw=0xFFFF,
             help_level=2, links='Kunden.Nr=Auftrag.KdNr') +
      i16(len(v20_tables)) + b''.join(v20_tables) + text('ProjectDb') + text('Daten\\'))

# Version 20 on a single-file database beside the project; one table path on
# a drive, no master password, no tables' passwords.
single_tables = [
    table('Kunden', '\\Kunden.dat', 0x000F, 1, [element(1, 'Eingabe', 'Eingabe.frm', 0, ('', ''))]),
    table('Adressen', 'C:\\Andere\\ADRESSEN.DAT', 0x000F, 0, []),
]
write('project_v20_single.vln',
      header(20, 'Einzeldatei', '', '', '') + i16(len(single_tables)) + b''.join(single_tables) +
      text('ProjectDb') + text('Einzeldatei.vlnd'))

# Version 19: a form flag word of 0 means every flag; no master password.
v19_tables = [
    table('Kunden', 'Kunden.dat', 0x000F, 1, [
        element(1, 'Eingabe', 'Eingabe.frm', 0x0000, ('Eingabe', 'Eingabe.mod'), version=19),
        element(1, 'Zweit', 'Zweit.frm', 0x1001, ('', ''), version=19),
    ]),
]
write('project_v19.vln',
      header(19, 'Neunzehn', '', 'Chef', '') + i16(len(v19_tables)) + b''.join(v19_tables) +
      text('ProjectDb') + text('..\\Daten\\'))

# Version 18: no form-bound modules and no database record; the icon field
# carries leftovers after its zero byte; a table count of -1 means none in
# the second file.
v18_tables = [
    table('Kunden', 'Kunden.dat', 0x000F, 1, [
        element(1, 'Eingabe', 'Eingabe.frm', 0x0000, version=18),
        element(5, 'Modul', '.\\Module\\Kunden.mod', version=18),
    ], password='alt', key=77),
]
write('project_v18.vln',
      header(18, 'Achtzehn', 'M', '', 'app.ico', icon_tail=b'LEFTOVER') + i16(len(v18_tables)) +
      b''.join(v18_tables))
write('project_v18_no_tables.vln', header(18, 'Leer', '', '', '') + i16(-1))
