#!/usr/bin/env python3
"""Writes the .cfg fixtures of the window-configuration tests, field by
field from the file's documented layouts (version 19, and versions 15 to 18
in their older entry layout), independently of the C++ reader and writer.
The table window's grid layout is a form mask stream from the form fixture
writer beside this script.

Run from anywhere: python3 make_cfg_fixtures.py  (writes beside itself).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_form_fixtures import HERE, Writer, i16, i32, text, u8  # noqa: E402


def grid_mask(v):
    """A small form model: one page with one column label, no menus."""
    w = Writer(v, as_written=True)
    page = w.page('Tabelle', [w.element(-3, w.base('Spalte_Name') + u8(0) + u8(1) + text('Name'))])
    return w.mask([page], formats=[], tail_menus=i16(-1) + i16(-1) + i16(-1))


def base_record(name, kind, open_flag, editor, left, top, width, height):
    return text(name) + i32(kind) + u8(open_flag) + u8(editor) + i32(left) + i32(top) + i32(width) + i32(height)


def grid_formats(form_name):
    columns = [('Name', 'Name', 120), ('ort', 'Ort', 80)]
    grid = text('Grid1') + i32(len(columns))
    for name, caption, width in columns:
        grid += text(name) + text(caption) + text('') + i32(width)
    return text(form_name) + i32(1) + grid


# The four entries: a table window, a data window, a form editor, a module.
ENTRIES = [
    ('Kunden', 3, 1, 0, (10, 20, 640, 400)),
    ('Kunden.Eingabe', 4, 1, 0, (30, 40, 500, 300)),
    ('Kunden.Eingabe', 4, 0, 1, (50, 60, 700, 500)),
    ('Kunden.Modul', 5, 0, 0, (0, 0, 0, 0)),
]


def v19():
    body = u8(2) + i32(len(ENTRIES))
    for name, kind, open_flag, editor, (l, t, w, h) in ENTRIES:
        body += i32(kind) + u8(editor) + base_record(name, kind, open_flag, editor, l, t, w, h)
        if editor == 0 and kind in (3, 4):
            body += grid_formats(name) + text('NachName' if kind == 4 else '') + i32(2 if kind == 4 else -1)
            if kind == 3:
                body += i16(59) + grid_mask(59)
    return b'WVLNCF' + i16(19) + body


def legacy(version):
    body = u8(0) + i32(len(ENTRIES))
    for name, kind, open_flag, editor, (l, t, w, h) in ENTRIES:
        body += base_record(name, kind, open_flag, editor, l, t, w, h)
        window = editor == 0 and kind in (3, 4)
        if window and kind == 3 and version >= 17:
            body += i16(57) + grid_mask(57)
        if window:
            body += grid_formats(name)
        else:
            body += text('verworfen') + i32(12345)
        body += text('NachOrt' if window else 'auch verworfen')
    return b'WVLNCF' + i16(version) + body


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def main():
    write('config_v19.cfg', v19())
    for version in (15, 16, 17, 18):
        write('config_v%d.cfg' % version, legacy(version))
    write('config_v14.cfg', b'WVLNCF' + i16(14) + b'\x00alt')
    write('config_v20.cfg', b'WVLNCF' + i16(20) + b'kuenftig')


if __name__ == '__main__':
    main()
