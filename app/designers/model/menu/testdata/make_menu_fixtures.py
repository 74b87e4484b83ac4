#!/usr/bin/env python3
"""Writes the menu designer's .frm fixtures: forms without pages whose menu,
tool-bar and shortcut definitions are laid down field by field from the
form file's documented layout (the form model's fixture writer supplies the
record layouts), and the bytes a save must give back.

The tests' standard menu (the rules tests build the same one):
  &Datei         -1   &Drucken... 1003 (Ctrl+P), -, &Schließen 1005
  &Bearbeiten    -1   &Neue Datensätze eingeben 10510 (Ctrl+N),
                      Datensätze &ändern 10511 (F2), Ohne Aktion -10,
                      Ohne Nummer -10 (an action without command id),
                      &Seite -1: &Nächste 1001 (PgDn), &Vorige 1002 (PgUp)
and its bar: 1003 (red), separator, 10510 (green), 20000 (blue; no menu
item has its action).  Standard pictures are 24-bit BMPs drawn on the
transparent colour 0xFF00FF.

Run from anywhere: python3 make_menu_fixtures.py  (writes beside itself).
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', '..', 'forms', 'model', 'testdata'))

from make_form_fixtures import Writer, i16, u16, u8, text, picture  # noqa: E402

MAGENTA = 0xFF00FF


def bmp24(width, height, rows):
    """rows: top row first, 0xRRGGBB values."""
    stride = (width * 3 + 3) & ~3
    pixels = b''
    for row in reversed(rows):
        line = b''.join(bytes([c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF]) for c in row)
        pixels += line + b'\0' * (stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    return header + info + pixels


def standard_picture(color):
    return bmp24(3, 2, [[MAGENTA, color, MAGENTA], [MAGENTA, color, color]])


RED, GREEN, BLUE = 0xFF0000, 0x00FF00, 0x0000FF


def form(menu, tools, accels):
    w = Writer(59)
    return b'WVLNMS' + i16(59) + w.mask([], formats=[], tail_menus=menu + tools + accels)


def entries(items):
    return i16(len(items)) + b''.join(items)


def item(cmd, name):
    return i16(cmd) + text(name)


def user(name, command):
    return i16(-2) + text(name) + text(command)


def sub(name, items):
    return i16(-1) + text(name) + entries(items)


def tool(cmd, glyph=b'', t=''):
    return i16(cmd) + (i16(99) + glyph if glyph else i16(0)) + text(t)


def accel(cmd, key, flags, t=''):
    return i16(cmd) + u16(key) + u8(flags) + text(t)


ABSENT = i16(-1)


def own_menu(first_caption, with_user):
    def level(n):
        items = [item(1001, first_caption), item(0, '-')]
        if with_user:
            items.append(user('Eigener', 'Form.Tu()'))
        if n < 2:
            items.append(sub('Unter %d' % n, level(n + 1)))
        return items
    return entries(level(1))


def main():
    glyph = picture('bmp')
    fixtures = {
        'menus_standard.frm': form(ABSENT, ABSENT, ABSENT),
        # The form model's own definitions: nested submenus, separators,
        # user and window commands, a glyph, shift flags 12 and 16.
        'menus_own.frm': form(own_menu('', True),
                              entries([tool(1003, glyph), i16(0) + i16(5) + text('Trenner'),
                                       tool(-2, t='Form.Mach_Was')]),
                              entries([accel(1005, 0x46, 12), accel(-2, 0x70, 16, 'P()')])),
        # ... opened and OK'd with its user commands known: the empty
        # captions filled from the standard menu, the separator's text gone.
        'menus_own_saved.frm': form(own_menu('&Nächste', True),
                                    entries([tool(1003, glyph), tool(0), tool(-2, t='Form.Mach_Was')]),
                                    entries([accel(1005, 0x46, 12), accel(-2, 0x70, 16, 'P()')])),
        # ... and with none known: the user commands dropped.
        'menus_own_saved_nouser.frm': form(own_menu('&Nächste', False),
                                           entries([tool(1003, glyph), tool(0)]),
                                           entries([accel(1005, 0x46, 12)])),
        # The standard menu with "&Schließen" renamed.
        'menus_caption_changed.frm': form(entries([
            sub('&Datei', [item(1003, '&Drucken...'), item(0, '-'), item(1005, '&Beenden')]),
            sub('&Bearbeiten', [item(10510, '&Neue Datensätze eingeben'), item(10511, 'Datensätze &ändern'),
                                user('Ohne Aktion', ''), user('Ohne Nummer', ''),
                                sub('&Seite', [item(1001, '&Nächste'), item(1002, '&Vorige')])])]),
            ABSENT, ABSENT),
        # Window commands the standard menu lacks, and flags 4 and 28.
        'menus_kept_ids.frm': form(entries([item(4242, 'Alt'), item(4243, '')]),
                                   entries([tool(4242), tool(20000)]),
                                   entries([accel(4242, ord('K'), 8), accel(1001, 0x22, 4), accel(1002, 0x21, 28)])),
        'menus_kept_ids_saved.frm': form(entries([item(4242, 'Alt'), item(4243, 'Neuer Menüpunkt')]),
                                         entries([tool(4242), tool(20000, standard_picture(BLUE))]),
                                         entries([accel(4242, ord('K'), 8), accel(1001, 0x22, 4),
                                                  accel(1002, 0x21, 28)])),
        # The standard bar made the form's own: its pictures as own glyphs.
        'menus_toolbar_from_standard.frm': form(ABSENT, entries([
            tool(1003, standard_picture(RED)), tool(0), tool(10510, standard_picture(GREEN)),
            tool(20000, standard_picture(BLUE))]), ABSENT),
        # The standard shortcuts made the form's own, in menu order.
        'menus_shortcuts_from_standard.frm': form(ABSENT, ABSENT, entries([
            accel(1003, ord('P'), 8), accel(10510, ord('N'), 8), accel(10511, 113, 0), accel(1001, 34, 0),
            accel(1002, 33, 0)])),
    }
    for name, data in fixtures.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
