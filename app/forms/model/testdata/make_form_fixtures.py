#!/usr/bin/env python3
"""Writes the .frm fixtures of the form-model tests, field by field from the
form file's documented layout, for every version from 43 to 59, independently
of the C++ reader and writer.

The embedded BMP, GIF and JPEG pictures are made by netpbm (ppmmake,
ppmtobmp, pamtogif, pnmtojpeg); no Debian tool writes Windows metafiles, so
a minimal placeable WMF is built here from the format's header layout.

It also writes the form a scripted form-designer session should save
(designer_session.frm, from designer_session_start.frm) and the view of its
controls (designer_session.txt) that the designer's test and the runtime's
process test compare the live controls with.

Run from anywhere: python3 make_form_fixtures.py  (writes beside itself).
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(v):
    return struct.pack('<B', v)


def i16(v):
    return struct.pack('<h', v)


def u16(v):
    return struct.pack('<H', v)


def i32(v):
    return struct.pack('<i', v)


def u32(v):
    return struct.pack('<I', v)


def f64(v):
    return struct.pack('<d', v)


def text(s):
    b = s.encode('cp1252') if isinstance(s, str) else s
    return u16(len(b)) + b


def fixed(s, m):
    b = s.encode('cp1252')[:m]
    return b + b'\0' * (m + 1 - len(b))


def netpbm(*commands):
    """Runs a pipe of netpbm commands and returns what the last one writes."""
    data = None
    for command in commands:
        data = subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=True).stdout
    return data


def picture(kind):
    ppm = ['ppmmake', 'rgb:20/80/c0', '5', '3']
    if kind == 'bmp':
        return netpbm(ppm, ['ppmtobmp'])
    if kind == 'gif':
        return netpbm(ppm, ['pamtogif'])
    if kind == 'jpg':
        return netpbm(ppm, ['pnmtojpeg'])
    raise ValueError(kind)


def wmf():
    """A placeable metafile holding only its end record."""
    words = [0xCDD7, 0x9AC6, 0, 0, 0, 100, 100, 1440, 0, 0]
    checksum = 0
    for w in words:
        checksum ^= w
    placeable = b''.join(u16(w) for w in words) + u16(checksum)
    eof_record = u32(3) + u16(0)
    size_words = 9 + 3
    header = u16(1) + u16(9) + u16(0x0300) + u32(size_words) + u16(0) + u32(3) + u16(0)
    return placeable + header + eof_record


def font(height, weight, face, italic=0):
    b = i16(height) + i16(0) + i16(0) + i16(0) + i16(weight)
    b += bytes([italic, 0, 0, 0, 0, 0, 0, 0])
    face_bytes = face.encode('cp1252')[:31]
    return b + face_bytes + b'\0' * (32 - len(face_bytes))


def action(kind, t):
    return i32(kind) + text(t)


class Writer:
    """The record layouts of one stream version."""

    def __init__(self, v, as_written=False):
        self.v = v
        self.as_written = as_written

    def base(self, name, sub=0, frame=1, color=0xFF000000, anchors=3, visible=1):
        b = text(name) + text('Hinweis ' + name) + u16(anchors) + i16(sub)
        b += i16(10) + i16(20) + i16(310) + i16(80) + i16(frame) + u32(color) + i16(1) + u8(7)
        if self.v >= 53:
            b += u8(visible)
        return b

    def mask_field(self, name, field, sub=0, color=0xFF000005, frame=1):
        b = self.base(name, sub, frame, color)
        b += text(field) + u8(1) + i16(-1) + text('Nr > 0')
        b += action(1, 'Dbl()') + action(1, 'Enter()') + action(0, '') + action(1, 'Exit()')
        return b

    def input_part(self, validation=(0,), help_=(0,), alignment=1, auto=(0, None)):
        b = b''
        if self.v >= 55:
            b += u32(0x00C0FFEE)
        b += u16(0x1234) + u8(alignment) + u8(2)
        b += i16(auto[0]) + (text(auto[1]) if auto[0] == 1 else b'')
        b += text('Heute()')
        b += i16(validation[0])
        if validation[0] == 1:
            b += i32(validation[1]) + i32(validation[2])
        elif validation[0] == 2:
            b += f64(validation[1]) + f64(validation[2])
        elif validation[0] == 3:
            b += text(validation[1]) + text(validation[2])
        elif validation[0] == 4:
            b += text(validation[1]) + text(validation[2])
        b += i16(help_[0])
        if help_[0] in (1, 2):
            b += text(help_[1])
        elif help_[0] in (3, 4):
            b += text(help_[1]) + text(help_[2]) + text(help_[3])
        b += u8(0)
        if self.v >= 45:
            b += text('Kommentar') + text('Aktiv') + text('NachName')
        return b

    def element(self, code, record):
        return i16(code) + record

    def page(self, caption, elements, kind=0, group_expression=None, with_kind=True):
        """A page entry: kind word, record, then (before v48) the elements."""
        b = i16(kind) if with_kind else b''
        b += text(caption) + i16(4800) + i16(2400) + u32(0xFF00000F) + u16(3) + u16(4) + text('') + u8(9)
        entries = i16(len(elements)) + b''.join(elements)
        if self.v >= 48:
            b += entries
            if kind == 1:
                b += text(group_expression)
        else:
            if kind == 1:
                b += text(group_expression)
            if with_kind:
                b += entries
        return b

    def menus(self, depth=2):
        def menu(level):
            items = [i16(1001) + text(''), i16(0) + text('-'), i16(-2) + text('Eigener') + text('Form.Tu()')]
            if level < depth:
                items.append(i16(-1) + text('Unter %d' % level) + menu(level + 1))
            return i16(len(items)) + b''.join(items)

        m = menu(1)
        tools = i16(3)
        tools += i16(1003) + i16(99) + picture('bmp') + text('')
        tools += i16(0) + i16(0 if self.as_written else 5) + text('Trenner')
        tools += i16(-2) + i16(0) + text('Form.Mach_Was')
        accels = i16(2) + i16(1005) + u16(0x46) + u8(12) + text('') + i16(-2) + u16(0x70) + u8(16) + text('P()')
        return m + tools + accels

    def mask(self, pages, formats=None, tail_menus=None, grid=(2, 16, 3, 4, -1, 0), tabs=(-1, 3, 1),
             texts=('Betrag > 0', 'Betrag fehlt', 'Oeffnen', 'Schliessen', 'Betreten', 'Verlassen', 'Danach'),
             colors=tuple(0x00100000 + i for i in range(16)), sort_list=0):
        """grid: GridWord1, GridStep, GridWord2, GridWord3, ShowGrid, Snap;
        tabs: ShowTabs, TabFormat, TablePage; texts: the validity condition
        and message and the five form events; sort_list: ShowSortOrderList."""
        v = self.v
        if formats is None:
            formats = [(0, 'Standard', font(-35, 0, 'Arial'), 0),
                       (0, 'Gro\u00df und fett', font(-85, 700, 'Times New Roman', 1), 0x0000FF)]
        b = i16(len(formats))
        for number, name, f, color in formats:
            b += u16(number) + fixed(name, 40) + f + u32(color)
        b += b''.join(u32(c) for c in colors)
        b += b''.join(i16(g) for g in grid)
        b += i16(len(pages)) + b''.join(pages)
        if v >= 57:
            b += u8(sort_list)
        b += i16(tabs[0]) + i32(tabs[1]) + i16(tabs[2])
        for t in texts:
            b += text(t)
        b += tail_menus if tail_menus is not None else self.menus()
        return b

    def all_elements(self, nested=True, as_written=False):
        """as_written: only what a writer can give back byte for byte (no -7
        entry, no orientation outside 0 to 2, no logo of picture kind 0)."""
        v = self.v
        w = self
        els = []
        els.append(w.element(1, w.mask_field('Betrag', 'BETRAG') + w.input_part((2, -1.5, 99.25), (1, 'a\r\nb'))))
        els.append(w.element(1, w.mask_field('Datum_Text', 'DTEXT') +
                             w.input_part((4, '##.##;#', 'alt'), (3, 'Kunden', 'Eingabe', 'Name;Ort'),
                                          auto=(1, 'Heute()'))))
        els.append(w.element(1, w.mask_field('Nummer', 'NR') + w.input_part((1, -5, 500), (0,), auto=(2, None))))
        els.append(w.element(1, w.mask_field('Bedingt', 'B') + w.input_part((3, 'B <> 0', 'Nicht 0'), (4, 'T', 'F', 'C'))))
        els.append(w.element(2, w.mask_field('Foto', 'FOTO', sub=1) + text('bildtext') + i16(1) + u8(1)))
        els.append(w.element(3, w.mask_field('Aktiv', 'AKTIV', sub=3, color=0xFF00000F) +
                             w.input_part((0,), (1, 'Nein\r\nJa'), alignment=0) + text('Ist aktiv')))
        els.append(w.element(4, w.mask_field('Anrede', 'ANREDE', sub=5) + w.input_part((0,), (2, 'Herr\r\nFrau')) +
                             i32(2) + text('H') + text('F')))
        els.append(w.element(5, w.mask_field('Radio', 'ANREDE', sub=4) + w.input_part() + i32(0)))
        els.append(w.element(6, w.mask_field('Kunde', 'KUNDE') + w.input_part() + text('Auswahl') + u16(77)))
        els.append(w.element(7, w.mask_field('Termin', 'TERMIN') + w.input_part() + u8(1) + u8(0) + u8(1) +
                             f64(45000.5) + f64(0)))
        els.append(w.element(8, w.mask_field('Lfd', 'LFD') + w.input_part()))
        memo = w.mask_field('Notiz', 'NOTIZ', sub=1) + text('memotext') + u8(0)
        if v >= 46:
            memo += u8(0)
        if v >= 55:
            memo += u8(1) + u32(0x00ABCDEF)
        els.append(w.element(9, memo))
        els.append(w.element(10, w.mask_field('Posten', 'POSTEN') + w.input_part() + text('') + u16(0)))
        els.append(w.element(-15, w.mask_field('Zeit2', 'ZEIT') + w.input_part() + u8(0) + u8(1) + u8(0) +
                             f64(0) + f64(-1)))
        els.append(w.element(-2, w.base('Rahmen1') + u8(1) + u8(1) + text('Adresse')))
        els.append(w.element(-3, w.base('') + u8(0) + u8(1) + text('ohne Namen')))
        els.append(w.element(-3, w.base('1 Feld', frame=-1) + u8(2) + u8(3) + text('Ziffer vorn')))
        els.append(w.element(-4, w.base('Summe') + u8(2) + u8(2) + i16(6) + i16(1) + text('A + B')))
        els.append(w.element(-4, w.base('Leer') + u8(0) + u8(1) + i16(1) + i16(0)))
        els.append(w.element(-10, w.base('Verweis') + u8(0) + u8(1) + i16(1) + i16(1) + text('Name') +
                             action(2, 'https://example.org/')))
        long_text = (b'x' * 254 + b'\r' + b'\n' + b'y' * 300)
        els.append(w.element(-11, w.base('Fliess') + u8(0) + u8(0) + i32(len(long_text)) + long_text))
        els.append(w.element(-9, w.base('Strich', color=0) + i16(1 if as_written else 5) + i16(1) + i16(2)))
        if not as_written:
            els.append(w.element(-7, b''))  # no element, no data
        els.append(w.element(-8, w.base('Marke')))
        els.append(w.element(-12, w.base('Html') + text('<br>')))
        timer = w.base('Uhr')
        if v >= 51:
            timer += u8(0)
        els.append(w.element(-13, timer + i32(25) + action(1, 'Tick()')))
        els.append(w.element(-14, w.base('Karte') + text('Titel') + text('Text') + i32(2) +
                             text('Eins') + action(1, 'E1()') + text('Zwei') + action(2, 'http://x/')))
        els.append(w.element(-6, w.base('Knopf') + i16(1) + text('&Los') + text('Los()') + text('drei') +
                             i16(-1) + picture('bmp')))
        els.append(w.element(-6, w.base('KnopfOhne') + i16(0) + text('Ohne') + text('') + text('') + i16(0)))
        els.append(w.element(-5, w.base('BildLink') + i16(1) + i16(1) + text('bilder\\logo.bmp') + action(2, 'u')))
        if not as_written:
            els.append(w.element(-5, w.base('BildLeer') + i16(0) + i16(0) + action(0, '')))
        for fmt in ('bmp', 'gif', 'jpg', 'wmf'):
            if v < 54 and fmt != 'bmp':
                continue
            data = wmf() if fmt == 'wmf' else picture(fmt)
            logo = w.base('Bild_' + fmt) + i16(2) + i16(2) + (text(fmt) if v >= 54 else b'') + data
            els.append(w.element(-5, logo + action(1, 'Klick_' + fmt + '()')))
        if nested:
            inner_page = w.page('Innen', [w.element(-3, w.base('InnenText') + u8(0) + u8(1) + text('i'))],
                                with_kind=False)
            pc = w.base('Reiter')
            if v >= 49:
                pc += i16(0)
            if v >= 56:
                pc += u8(1)
            if v >= 58:
                pc += i32(1)
            els.append(w.element(-16, pc + i16(1) + inner_page))
            sub_mask = Writer(v).mask([Writer(v).page('Kopf', [
                Writer(v).element(-3, Writer(v).base('Spalte') + u8(0) + u8(1) + text('Spalte'))])],
                formats=[], tail_menus=i16(-1) + i16(-1) + i16(-1))
            sub = w.base('Positionen', color=0xFF000005) + text('Posten') + u16(0x7F) + text('NachNr')
            if v >= 48:
                sub += u32(0x00EEEEEE)
            if v >= 50:
                sub += text('') + action(1, 'Sub()')
            els.append(w.element(-1, sub + sub_mask))
        return els


def form_file(v, as_written=False):
    w = Writer(v, as_written)
    pages = [w.page('Seite 1', w.all_elements(as_written=as_written)),
             w.page('Gruppe', [w.element(-3, w.base('GText') + u8(0) + u8(1) + text('g'))], kind=1,
                    group_expression='KUNDE')]
    return b'WVLNMS' + i16(v) + w.mask(pages)


def deep_menu_file(levels):
    """A version-59 form whose menu nests `levels` submenus."""
    w = Writer(59)

    def menu(level):
        if level == levels:
            return i16(1) + i16(1001) + text('')
        return i16(1) + i16(-1) + text('Ebene %d' % (level + 1)) + menu(level + 1)

    return b'WVLNMS' + i16(59) + w.mask([], formats=[], tail_menus=menu(0) + i16(-1) + i16(0))


# ---- forms as the form designer leaves them
#
# The designer places controls in pixels and stores each coordinate and
# size as the fewest form units (1/240 inch) that read back at 96 DPI as
# the same pixels; a control's right and bottom are its left and top plus
# its stored width and height.  Its saved form has one page, captioned
# with nothing, whose size is the data window's.  A container's controls
# follow in the order they were made, except that those the tab key
# reaches come in their tab order: each is written before the next made
# control that the tab key reaches.


def units(pixels):
    return -(-pixels * 240 // 96)


def placed(geometry):
    x, y, w, h = geometry
    return units(x), units(y), units(x) + units(w), units(y) + units(h)


class Designed:
    """One control as the designer shows and saves it: its name, place in
    pixels in its parent, caption (None: it shows none) and whether the
    tab key reaches it."""
    code = 0
    takes_tab = True

    def __init__(self, name, geometry, caption=None, hint='', anchors=24, sub=0, frame=1, color=0xFF000000,
                 font_no=0):
        self.name, self.geometry, self.caption = name, geometry, caption
        self.hint, self.anchors, self.sub, self.frame, self.color, self.font_no = \
            hint, anchors, sub, frame, color, font_no

    def base(self):
        left, top, right, bottom = placed(self.geometry)
        return (text(self.name) + text(self.hint) + u16(self.anchors) + i16(self.sub) + i16(left) + i16(top) +
                i16(right) + i16(bottom) + i16(self.frame) + u32(self.color) + i16(self.font_no) + u8(0) + u8(1))

    def record(self):
        return self.base()

    def entry(self):
        return i16(self.code) + self.record()

    def view(self, depth):
        x, y, w, h = self.geometry
        line = '  ' * depth + '%s %d,%d %dx%d' % (self.name, x, y, w, h)
        if self.caption is not None:
            line += ' "%s"' % self.caption
        return [line]


class DesignedLabel(Designed):
    code = -3
    takes_tab = False

    def __init__(self, name, geometry, caption, alignment=0, lines=1, frame=0, **kw):
        super().__init__(name, geometry, caption, frame=frame, **kw)
        self.alignment, self.lines = alignment, lines

    def record(self):
        return self.base() + u8(self.alignment) + u8(self.lines) + text(self.caption)


# A colour left empty, which a button and an edit's focused colour store.
NO_COLOR = 0x1FFFFFFF


class DesignedButton(Designed):
    code = -6

    def __init__(self, name, geometry, caption, color=NO_COLOR, **kw):
        super().__init__(name, geometry, caption, color=color, **kw)

    def record(self):
        return self.base() + i16(0) + text(self.caption) + text('') + text('') + i16(0)


class DesignedEdit(Designed):
    code = 1

    def __init__(self, name, geometry, field, color=0xFF000005, **kw):
        super().__init__(name, geometry, color=color, **kw)
        self.field = field

    def record(self):
        no_call = action(1, '')
        b = self.base() + text(self.field) + u8(0) + i16(0) + text('') + no_call * 4
        b += u32(NO_COLOR) + u16(0) + u8(0) + u8(1) + i16(0) + text('') + i16(0) + i16(0) + u8(0)
        return b + text('') + text('') + text('')


class DesignedPage:
    """A page of a page control: its caption and controls."""

    def __init__(self, caption, controls=()):
        self.caption, self.controls = caption, list(controls)

    def record(self):
        return (text(self.caption) + i16(0) + i16(0) + u32(0xFF00000F) + u16(0) + u16(0) + text('') + u8(0) +
                i16(len(self.controls)) + b''.join(c.entry() for c in self.controls))


class DesignedPageControl(Designed):
    code = -16

    def __init__(self, name, geometry, pages, color=0xFF00000F, **kw):
        super().__init__(name, geometry, color=color, **kw)
        self.pages = pages

    def record(self):
        b = self.base() + i16(-1) + u8(0) + i32(0) + i16(len(self.pages))
        return b + b''.join(p.record() for p in self.pages)

    def view(self, depth):
        lines = super().view(depth)
        for index, page in enumerate(self.pages):
            lines += view_of(page.controls, depth + 1, 'page %d "%s"' % (index, page.caption))
        return lines


class DesignedGrid(Designed):
    code = -1
    takes_tab = False

    def __init__(self, name, geometry, color=0xFF000005, **kw):
        super().__init__(name, geometry, color=color, **kw)

    def record(self):
        """A new grid names no table and shows header, scroll bar and
        indicator and allows formatting, appending, editing and deleting;
        its sub-form holds a page of column headers and a page of column
        editors, and it has no columns."""
        empty_page = i16(0) + text('') + i16(0) + i16(0) + u32(0xFF00000F) + u16(0) + u16(0) + text('') + u8(0) + i16(0)
        sub = Writer(59).mask([empty_page, empty_page], formats=[], tail_menus=NO_MENUS, grid=(1, 8, 1, 8, 0, -1),
                              tabs=(0, 0, 0), texts=('',) * 7, colors=(0,) * 16, sort_list=1)
        return self.base() + text('') + u16(0x7F) + text('') + u32(0x00FFFFFF) + text('') + action(1, '') + sub


# No menu, tool bar or shortcuts of the form's own.
NO_MENUS = i16(-1) + i16(-1) + i16(-1)


def view_of(controls, depth, head):
    """A container's lines: its head with the names the tab key reaches in
    order, then its controls by name."""
    order = ''.join(' ' + c.name for c in controls if c.takes_tab)
    lines = ['  ' * depth + head + ' tab order:' + order]
    for control in sorted(controls, key=lambda c: c.name.lower()):
        lines += control.view(depth + 1)
    return lines


def designed_file(size, controls, grid_step, show_grid, snap):
    """A form of one page of `size` pixels holding the controls in their
    tab order, with the grid options (step in pixels)."""
    w = Writer(59)
    width, height = size
    page = (i16(0) + text('') + i16(units(width)) + i16(units(height)) + u32(0xFF00000F) + u16(0) + u16(0) +
            text('') + u8(0) + i16(len(controls)) + b''.join(c.entry() for c in controls))
    grid = (2, units(grid_step), 3, 4, -1 if show_grid else 0, -1 if snap else 0)
    return b'WVLNMS' + i16(59) + w.mask([page], grid=grid, tabs=(0, 0, -1), texts=('',) * 7, tail_menus=NO_MENUS)


def designed_view(size, controls):
    return '\n'.join(view_of(controls, 0, 'form %dx%d' % size)) + '\n'


# The scripted designer session: an empty form of 600 x 400 pixels with a
# grid of 8 pixels, snapped.  The grid becomes 5 pixels, shown; a label, an
# edit and a page control are dropped on odd points and land on the grid;
# the page control is sized by its bottom-right handle to 200 x 150 and
# gets a third page, and a label is dropped on that page; a grid and a
# button follow.  Then snapping goes off: the label is dragged by (17, 9),
# the edit moved three pixels right by keys, the button sized by its
# bottom-right handle by (7, 3) and the data window by (13, 7).  Captions,
# a data field and a hint are set in the inspector, and the button goes
# first in the tab order.
SESSION_START = dict(size=(600, 400), controls=[], grid_step=8, show_grid=False, snap=True)
SESSION_CONTROLS = [
    DesignedLabel('Label1', (42, 24, 100, 23), caption='Kunde:'),
    DesignedButton('Button1', (20, 340, 107, 33), caption='&Speichern'),
    DesignedEdit('Edit1', (153, 10, 100, 23), field='Name', hint='Name des Kunden'),
    DesignedPageControl('PageControl1', (20, 60, 200, 150), pages=[
        DesignedPage('Adresse'),
        DesignedPage('Seite 2'),
        DesignedPage('Seite 3', [DesignedLabel('Label2', (10, 10, 100, 23), caption='Label2')])]),
    DesignedGrid('DataGrid1', (240, 60, 320, 200)),
]
SESSION = dict(size=(613, 407), controls=SESSION_CONTROLS, grid_step=5, show_grid=True, snap=False)


def write_designer_session():
    write('designer_session_start.frm', designed_file(**SESSION_START))
    write('designer_session.frm', designed_file(**SESSION))
    with open(os.path.join(HERE, 'designer_session.txt'), 'w', encoding='utf-8') as f:
        f.write(designed_view(SESSION['size'], SESSION['controls']))


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def main():
    for version in range(43, 60):
        write('form_v%d.frm' % version, form_file(version))
    write('form_v59_written.frm', form_file(59, as_written=True))
    write('form_menu_depth32.frm', deep_menu_file(32))
    write('form_menu_depth33.frm', deep_menu_file(33))
    write_designer_session()


if __name__ == '__main__':
    main()
