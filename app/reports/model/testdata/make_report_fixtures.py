#!/usr/bin/env python3
"""Writes the .ber fixtures of the report-model tests field by field from the
documented layouts, independently of the C++ reader and writer, together with
the text dumps (.txt, format of testsupport/ReportDump.h) that the C++ side
must produce from them.  The dumps of version-43 files come from the
conversion rules as written here, with Python's own rounding (halves to
even).

The form model inside version-43 files uses the record helpers of the form
fixtures (app/forms/model/testdata/make_form_fixtures.py); BMP backgrounds
and logos are made by netpbm, the metafile background is that script's
minimal placeable WMF.

Run from anywhere: python3 make_report_fixtures.py  (writes beside itself,
and the seeds of the fuzz target into fuzz/corpus/fuzz_report_file).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'forms', 'model', 'testdata'))

from make_form_fixtures import action, fixed, font, i16, i32, picture, text, u16, u32, u8, wmf  # noqa: E402

NO_COLOR = 0x1FFFFFFF
PRIMARY = 'KUNDEN'


def conv(a):
    """Legacy 0.1 mm to report units: 18 per 5 mm, halves to even."""
    return round(a / 10 / 5 * 18)


def lstr(b):
    return u32(len(b)) + b


def enc(s):
    return s.encode('cp1252') if isinstance(s, str) else s


# ---- the version-43 form model

FORMATS = [(0, 'Standard', -35, 0, 'Arial', 0, 0), (0, 'Gross und fett', -85, 700, 'Times New Roman', 1, 0x0000FF)]
DEFAULT_FONT = ('Arial', -13, 400, 0, 1, 0)


def base(e):
    l, t, r, b = e['geom']
    return (text(e['name']) + text('') + u16(3) + i16(0) + i16(l) + i16(t) + i16(r) + i16(b) +
            i16(e.get('frame', 1)) + u32(e.get('color', 0xFF000000)) + i16(e.get('font', 0)) + u8(0))


def mask_field(e):
    return base(e) + text(e['field']) + u8(0) + i16(0) + text('') + action(0, '') * 4


def input_part(e):
    return u16(0) + u8(e.get('align', 0)) + u8(1) + i16(0) + text('') + i16(0) + i16(0) + u8(0)


BMP_LOGO = None


def record(e):
    c = e['code']
    if c in (1, 8):
        return mask_field(e) + input_part(e)
    if c == 3:
        return mask_field(e) + input_part(e) + text('Ja')
    if c == 4:
        return mask_field(e) + input_part(e) + i32(1) + text('A')
    if c in (6, 10):
        return mask_field(e) + input_part(e) + text('') + u16(0)
    if c == 9:
        return mask_field(e) + text('') + u8(1)
    if c == 2:
        return mask_field(e) + text('') + i16(e['mode']) + u8(1)
    if c in (-2, -3):
        return base(e) + u8(e.get('align', 0)) + u8(1) + text(e.get('caption', ''))
    if c in (-4, -10):
        b = base(e) + u8(e.get('align', 0)) + u8(1) + i16(e.get('kind', 1)) + i16(1) + text(e['formula'])
        return b + (action(0, '') if c == -10 else b'')
    if c == -11:
        t = enc(e['text'])
        return base(e) + u8(0) + u8(0) + i32(len(t)) + t
    if c == -9:
        return base(e) + i16(e['orientation']) + i16(e['style']) + i16(e['direction'])
    if c == -8:
        return base(e)
    if c == -5:
        if e.get('embedded'):
            return base(e) + i16(e['mode']) + i16(2) + BMP_LOGO + action(0, '')
        return base(e) + i16(e['mode']) + i16(1) + text('logo.bmp') + action(0, '')
    if c == -12:
        return base(e) + text('<br>')
    raise ValueError(c)


def form_page(p):
    b = i16(p['kind']) + text('Seite') + i16(p['width']) + i16(p['height']) + u32(0xFF00000F) + u16(0) + u16(0)
    b += text('') + u8(0)
    if p['kind'] == 1:
        b += text(p['group'])
    return b + i16(len(p['elements'])) + b''.join(i16(e['code']) + record(e) for e in p['elements'])


def form_model(pages):
    b = i16(len(FORMATS))
    for number, name, height, weight, face, italic, color in FORMATS:
        b += u16(number) + fixed(name, 40) + font(height, weight, face, italic) + u32(color)
    b += b''.join(u32(0) for _ in range(16))
    b += i16(1) + i16(8) + i16(1) + i16(8) + i16(0) + i16(-1)
    b += i16(len(pages)) + b''.join(form_page(p) for p in pages)
    b += i16(0) + i32(0) + i16(0) + b''.join(text('') for _ in range(7))
    return b + i16(-1) + i16(-1) + i16(-1)


def legacy_header(h, background):
    b = text(h['leading']) + i16(7) + i32(h['width']) + i32(h['height']) + i16(h['orientation'])
    b += b''.join(i32(m) for m in h['margins']) + i16(h['columns']) + i32(h['gap']) + i32(0) + i16(0)
    b += text(h['sort']) + text(h['selection']) + background + u32(0x00C0C0C0)
    b += i16(len(h['variables'])) + b''.join(text(n) + u8(v) for n, v in h['variables'])
    return b


# ---- the conversion, as an oracle


def qualified(name):
    return '[' + (name if '.' in name else PRIMARY + '.' + name) + ']'


def alignment_bits(a):
    return {1: 2, 2: 1}.get(a, 0)


def element_frame(e):
    fill = e.get('color', 0xFF000000)
    if fill in (0xFF000000, 0xFE000000):
        fill = NO_COLOR
    style = e.get('frame', 1)
    if style in (0, -1):
        return (0, 1, NO_COLOR), fill
    if style == 6:
        return (15, 2, 0), fill
    if style == 7:
        return (2, 1, 0), fill
    if style == 8:
        return (2, 2, 0), fill
    return (15, 1, 0), fill


def picture_mode(mode, flags):
    if mode == 0:
        return flags & ~1
    if mode == 1:
        return flags | 1 | 4
    if mode == 2:
        return (flags | 1) & ~4
    return flags


def text_font(e):
    n = e.get('font', 0)
    if 0 <= n < len(FORMATS):
        _, _, height, weight, face, italic, color = FORMATS[n]
        return (face, height, weight, italic, 0, color)
    return DEFAULT_FONT


def dump_view(kind, name, geom, flags, frame, fill, rest):
    l, t, w, h = geom
    lines, width, color = frame
    return '%s %s %d,%d,%d,%d f=%d frame=%d,%d,0,%d fill=%d aib=0%s' % (
        kind, name, l, t, w, h, flags, lines, width, color, fill, rest)


def memo_rest(lines, align, f):
    return ' text=%s a=%d font=%s,%d,%d,%d,%d,%d fmt=0,' % (
        '|'.join(lines), align, f[0], f[1], f[2], f[3], f[4], f[5])


def convert(e, x, y, band):
    """The dump line of the element's view, or None; may set band flags."""
    c = e['code']
    l, t, r, b = e['geom']
    geom = [x + conv(l), y + conv(t), conv(r) - conv(l), conv(b) - conv(t)]
    frame, fill = element_frame(e)
    if c in (1, 3, 4, 6, 8, 10):
        align = e.get('align', 0)
        if c == 3:
            # The form model reads a version-43 yes/no field's left as right
            # and its right as left (its check box stood on the other side).
            align = {0: 2, 2: 0}.get(align, align)
        return dump_view('memo', e['name'], geom, 0, frame, fill,
                         memo_rest([qualified(e['field'])], alignment_bits(align), text_font(e)))
    if c == 9:
        return dump_view('memo', e['name'], geom, 1, frame, fill, memo_rest([qualified(e['field'])], 0, text_font(e)))
    if c == 2:
        return dump_view('qelpicture', e['name'], geom, picture_mode(e['mode'], 0), frame, fill,
                         ' text=%s blob=0 bytes=0' % qualified(e['field']))
    if c == -11:
        return dump_view('memo', e['name'], geom, 1, frame, fill,
                         memo_rest([s.decode('cp1252') for s in enc(e['text']).splitlines()], 0, text_font(e)))
    if c == -10:
        k = e.get('kind', 1)
        lines = [e['formula']] if k in (0, 2) else ['[' + e['formula'] + ']'] if k == 1 else []
        return dump_view('memo', e['name'], geom, 1, frame, fill,
                         memo_rest(lines, alignment_bits(e.get('align', 0)), text_font(e)))
    if c == -9:
        width = {0: 1, 1: 1, 2: 2}.get(e['style'], 1)
        lines = 0
        gl, gt, gw, gh = geom
        orientation = e['orientation'] if 0 <= e['orientation'] <= 2 else 0
        if e['direction'] == 0:
            lines = 8
            gt += int(gh / 2) if orientation == 1 else gh if orientation == 2 else 0
            if gh > gw:
                gh = gw - 1
        elif e['direction'] == 1:
            lines = 4
            gl += int(gw / 2) if orientation == 1 else gw if orientation == 2 else 0
            if gw > gh:
                gw = gh - 1
        return dump_view('line', e['name'], (gl, gt, gw, gh), 0, (lines, width, e.get('color', 0xFF000000)), NO_COLOR,
                         '')
    if c == -8:
        band['flags'] |= 2
        return None
    if c == -5:
        data = len(BMP_LOGO) if e.get('embedded') else 0
        return dump_view('qelpicture', e['name'], geom, picture_mode(e['mode'], 0), frame, fill,
                         ' text= blob=0 bytes=%d' % data)
    if c == -4:
        return dump_view('memo', e['name'], geom, 1, frame, fill,
                         memo_rest(['[' + e['formula'] + ']'], alignment_bits(e.get('align', 0)), text_font(e)))
    if c == -3:
        return dump_view('memo', e['name'], geom, 0, frame, fill,
                         memo_rest([e.get('caption', '')], alignment_bits(e.get('align', 0)), text_font(e)))
    if c == -2:
        return dump_view('memo', e['name'], geom, 1, frame, fill, memo_rest([], 0, text_font(e)))
    return None


BAND_TYPES = {0: 5, 1: 16, 2: 1, 4: 2, 5: 3}
PAPERS = {(2970, 4200): 8, (2100, 2970): 9, (1480, 2100): 11, (2500, 3540): 12, (1820, 2570): 13,
          (2150, 2750): 15, (1100, 2200): 27, (1000, 1480): 43, (1620, 2290): 28, (3240, 4580): 29,
          (2290, 3240): 30, (1140, 1620): 31, (1140, 2290): 32, (2500, 3530): 33, (1760, 2500): 34,
          (1760, 1250): 35, (1100, 2300): 36}


def paper_code(w, h):
    return PAPERS.get((w, h), PAPERS.get((h, w), 256))


def legacy_dump(h, pages):
    m = [conv(v) for v in h['margins']]
    out = ['page %d %dx%d o=%d m=%d,%d,%d,%d own=1 c=%d g=%d' % (
        paper_code(h['width'], h['height']), h['width'], h['height'], 1 if h['orientation'] == 2 else 0,
        m[0], m[1], m[2], m[3], h['columns'], conv(h['gap']))]
    x, y = m[0], m[1]
    for n, p in enumerate(pages, start=1):
        if p['height'] <= 0:
            continue
        band_type = BAND_TYPES.get(p['kind'], 0)
        band = {'flags': 0 if band_type == 2 else 16}
        views = [convert(e, x, y, band) for e in p['elements']]
        cond = '[' + p['group'] + ']' if p['kind'] == 1 else ''
        out.append('band Band%d %d,%d,%d,%d f=%d type=%d cond=%s child= c=1,0,0' % (
            n, x, y, conv(p['width']), conv(p['height']), band['flags'], band_type, cond))
        out.extend(v for v in views if v is not None)
        y += conv(p['height']) + 1
    return '\n'.join(out) + '\n'


def legacy_pages():
    return [
        {'kind': 4, 'width': 1900, 'height': 0, 'elements': [
            {'code': -3, 'name': 'Unsichtbar', 'geom': (0, 0, 100, 50), 'caption': 'nie'}]},
        {'kind': 4, 'width': 1900, 'height': 200, 'elements': [
            {'code': -3, 'name': 'Titel', 'geom': (0, 0, 1000, 100), 'caption': 'Kundenliste \u00c4', 'align': 1,
             'font': 1, 'frame': 0},
            {'code': -4, 'name': 'Datum', 'geom': (1500, 0, 1900, 50), 'formula': 'Heute()', 'align': 2,
             'frame': 7, 'color': 0x00FFFFFF},
            {'code': -9, 'name': 'Strich', 'geom': (0, 150, 1900, 200), 'orientation': 1, 'style': 2,
             'direction': 0, 'color': 0x000080},
        ]},
        {'kind': 1, 'width': 1900, 'height': 100, 'group': 'ORT', 'elements': [
            {'code': 1, 'name': 'Ort', 'geom': (0, 0, 800, 50), 'field': 'ORT', 'align': 0, 'frame': 8,
             'font': 5},
        ]},
        {'kind': 0, 'width': 1900, 'height': 150, 'elements': [
            {'code': 1, 'name': 'Name', 'geom': (0, 0, 600, 50), 'field': 'NAME', 'align': 2, 'frame': -1},
            {'code': 8, 'name': 'Betrag', 'geom': (600, 0, 900, 50), 'field': 'Bestellungen.BETRAG', 'align': 1},
            {'code': 3, 'name': 'Aktiv', 'geom': (900, 0, 1000, 50), 'field': 'AKTIV'},
            {'code': 4, 'name': 'Anrede', 'geom': (1000, 0, 1100, 50), 'field': 'ANREDE'},
            {'code': 6, 'name': 'Kunde', 'geom': (1100, 0, 1200, 50), 'field': 'KUNDE'},
            {'code': 10, 'name': 'Posten', 'geom': (1200, 0, 1300, 50), 'field': 'POSTEN'},
            {'code': 9, 'name': 'Notiz', 'geom': (0, 50, 600, 150), 'field': 'NOTIZ', 'frame': 6,
             'color': 0xFE000000},
            {'code': 2, 'name': 'Foto', 'geom': (1300, 0, 1500, 150), 'field': 'FOTO', 'mode': 1},
            {'code': -11, 'name': 'Fliess', 'geom': (600, 50, 900, 150), 'text': 'Erste Zeile\r\nZweite\rDritte\n'},
            {'code': -10, 'name': 'Verweis0', 'geom': (900, 50, 1000, 100), 'formula': 'Name', 'kind': 0},
            {'code': -10, 'name': 'Verweis1', 'geom': (1000, 50, 1100, 100), 'formula': 'Name', 'kind': 1,
             'align': 1},
            {'code': -10, 'name': 'Verweis2', 'geom': (1100, 50, 1200, 100), 'formula': 'Name', 'kind': 2},
            {'code': -10, 'name': 'Verweis3', 'geom': (1200, 50, 1300, 100), 'formula': 'Name', 'kind': 3},
            {'code': -2, 'name': 'Rahmen', 'geom': (0, 0, 1900, 150), 'frame': 3, 'color': 0x00E0E0E0},
            {'code': -8, 'name': 'Umbruch', 'geom': (0, 0, 10, 10)},
            {'code': -5, 'name': 'Logo', 'geom': (1500, 0, 1900, 150), 'mode': 2, 'embedded': True, 'frame': 0},
            {'code': -5, 'name': 'LogoDatei', 'geom': (1500, 0, 1900, 150), 'mode': 0},
            {'code': -9, 'name': 'Senkrecht', 'geom': (1900, 0, 1920, 150), 'orientation': 2, 'style': 0,
             'direction': 1},
            {'code': -9, 'name': 'Flach', 'geom': (0, 100, 56, 240), 'orientation': 0, 'style': 1,
             'direction': 0},
            {'code': -9, 'name': 'Schraeg', 'geom': (0, 100, 50, 150), 'orientation': 7, 'style': 3,
             'direction': 2},
            {'code': -12, 'name': 'Html', 'geom': (0, 0, 10, 10)},
        ]},
        {'kind': 5, 'width': 1900, 'height': 80, 'elements': [
            {'code': -10, 'name': 'Seite', 'geom': (1500, 0, 1900, 80), 'formula': '"Seite " + Str(Seite)',
             'kind': 1, 'align': 2},
        ]},
        {'kind': 2, 'width': 1900, 'height': 60, 'elements': []},
        {'kind': 3, 'width': 1900, 'height': 60, 'elements': []},
        {'kind': 6, 'width': 1900, 'height': -5, 'elements': []},
        {'kind': 7, 'width': 1900, 'height': 40, 'elements': []},
    ]


def legacy_file(background, pages, header=None):
    h = header or {
        'leading': 'QEL', 'width': 2970, 'height': 2100, 'orientation': 2, 'margins': (100, 200, 150, 250),
        'columns': 2, 'gap': 25, 'sort': 'NAME', 'selection': "ORT = 'K\u00f6ln'",
        'variables': [('Summe', 1), ('Zaehler', 0)]}
    return b'WVLNRP' + i16(43) + legacy_header(h, background) + form_model(pages), h


# ---- a version-59 file with every object kind, written by this script


def view(name, l, t, w, h, flags):
    return text(name) + i32(l) + i32(t) + i32(w) + i32(h) + u32(flags)


def frame(lines, width, style, color, fill, aib):
    return u8(lines) + i32(width) + u16(style) + u32(color) + u32(fill) + u8(aib)


def lines(ls):
    return u32(len(ls)) + b''.join(lstr(enc(s)) for s in ls)


def chunk(kind, payload):
    return u16(kind) + u32(len(payload)) + payload


def font_record(face, height, weight, italic, charset):
    b = i16(height) + i16(0) + i16(0) + i16(0) + i16(weight) + bytes([italic, 0, 0, charset, 0, 0, 0, 0])
    f = face.encode('cp1252')[:31]
    return b + f + b'\0' * (32 - len(f))


def every_kind_stream():
    out = []
    s = b'VLNRS' + u16(1) + chunk(1, u8(1))
    s += chunk(0x4711, b'kept')
    page = i32(256) + i32(1234) + i32(5678) + u8(1) + i32(1) + i32(2) + i32(3) + i32(4) + u8(0) + i32(3) + i32(18)
    s += chunk(2, page)
    out.append('page 256 1234x5678 o=1 m=1,2,3,4 own=0 c=3 g=18')
    for t in range(23):
        cond = '[Kunden.Ort]' if t == 16 else 'FR_Kunden'
        child = 'Band21' if t == 5 else ''
        s += chunk(3, view('Band%d' % t, t, 2 * t, 700, 20 + t, t) + u8(t) + lstr(enc(cond)) + text(child) +
                   i32(t % 3) + i32(t) + i32(100 + t))
        out.append('band Band%d %d,%d,700,%d f=%d type=%d cond=%s child=%s c=%d,%d,%d' % (
            t, t, 2 * t, 20 + t, t, t, cond, child, t % 3, t, 100 + t))
    for k in range(5):
        memo = ['Kunde: [Kunden.Name]', '', 'Seite [Seite] von [TOTALPAGES] \u00e4\u00f6\u00fc']
        fmt = 'dd.mm.yyyy' if k == 2 else '#,##0.00'
        s += chunk(4, view('Memo%d' % k, 10 * k, 5, 200, 18, 1 + k) + frame(k * 3, k, k, 0x102030 + k, NO_COLOR, k) +
                   lines(memo) + u16(k * 5) + font_record('Courier New', -20 - k, 700, 1, 0) + u32(0xFF) +
                   u8(k) + text(fmt))
        out.append('memo Memo%d %d,5,200,18 f=%d frame=%d,%d,%d,%d fill=%d aib=%d text=%s a=%d '
                   'font=Courier New,%d,700,1,0,255 fmt=%d,%s' % (
                       k, 10 * k, 1 + k, k * 3, k, k, 0x102030 + k, NO_COLOR, k,
                       '|'.join(memo).encode('cp1252').decode('latin-1'), k * 5, -20 - k, k, fmt))
    s += chunk(0x3344, b'\x01\x02')
    out.append('chunk %d 0102' % 0x3344)
    rtf = '{\\rtf1\\ansi {\\b fett} normal\\par}'
    s += chunk(5, view('Rich1', 1, 2, 3, 4, 0) + frame(15, 2, 5, 0, 0xFFFFFF, 7) + lines(['[Kunden.Notiz]']) +
               lstr(enc(rtf)))
    out.append('rich Rich1 1,2,3,4 f=0 frame=15,2,5,0 fill=16777215 aib=7 text=[Kunden.Notiz] rtf=' + rtf)
    jpeg = picture('jpg')
    s += chunk(6, view('Picture1', 5, 6, 7, 8, 5) + frame(0, 1, 0, 0, NO_COLOR, 0) + lines([]) + u8(1) + lstr(jpeg) +
               b'\xee\xff')
    out.append('picture Picture1 5,6,7,8 f=5 frame=0,1,0,0 fill=%d aib=0 text= blob=1 bytes=%d extra=eeff' % (
        NO_COLOR, len(jpeg)))
    s += chunk(9, text('TQelPictureView') + view('Foto', 9, 9, 90, 90, 1) + frame(4, 3, 1, 0x0000FF, NO_COLOR, 2) +
               lines(['[Kunden.FOTO]']) + u8(3) + lstr(b''))
    out.append('qelpicture Foto 9,9,90,90 f=1 frame=4,3,1,255 fill=%d aib=2 text=[Kunden.FOTO] blob=3 bytes=0' %
               NO_COLOR)
    s += chunk(9, text('TFremdesBild') + b'\x00\x01')
    out.append('chunk 9 ' + (text('TFremdesBild') + b'\x00\x01').hex())
    s += chunk(7, view('Line1', 0, 100, 500, 0, 0) + frame(8, 2, 3, 0x800000, NO_COLOR, 4))
    out.append('line Line1 0,100,500,0 f=0 frame=8,2,3,8388608 fill=%d aib=4' % NO_COLOR)
    s += chunk(8, view('SubReport1', 0, 200, 500, 50, 0) + frame(0, 1, 0, 0, NO_COLOR, 0) + i32(1))
    out.append('subreport SubReport1 0,200,500,50 f=0 frame=0,1,0,0 fill=%d aib=0 page=1' % NO_COLOR)
    s += chunk(2, i32(9) + i32(2100) + i32(2970) + u8(0) + i32(0) * 4 + u8(1) + i32(1) + i32(0))
    out.append('page 9 2100x2970 o=0 m=0,0,0,0 own=1 c=1 g=0')
    s += chunk(3, view('Unterband', 0, 0, 700, 40, 16) + u8(5) + lstr(b'FR_Bestellungen') + text('') + i32(1) +
               i32(0) + i32(0))
    out.append('band Unterband 0,0,700,40 f=16 type=5 cond=FR_Bestellungen child= c=1,0,0')
    s += chunk(0, b'') + b'nach dem Ende'
    data = b'WVLNRP' + i16(59) + text('KUNDE') + text("Ort = 'Bonn'") + s
    return data, '\n'.join(out) + '\n'


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode('latin-1'))


def corpus_seeds():
    """Seeds of the report file's fuzz target beyond the fixtures: the short
    and refused cases, foreign reports, and a version-43 report whose form
    model is the form fixtures' version-43 model with every element kind."""
    stream = (b'VLNRS' + u16(1) + chunk(1, u8(0)) + chunk(2, i32(9) + i32(2100) + i32(2970) + u8(0) + i32(0) * 4 +
                                                           u8(1) + i32(1) + i32(0)) + chunk(0, b''))
    seeds = {
        'v44_alone.ber': b'WVLNRP' + i16(44),
        'v59_strings_only.ber': b'WVLNRP' + i16(59) + text('') + text(''),
        'v59_one_page.ber': b'WVLNRP' + i16(59) + text('Markierung') + text('NAME > "A"') + stream,
        'v50_stream.ber': b'WVLNRP' + i16(50) + stream,
        'v60_one_page.ber': b'WVLNRP' + i16(60) + text('') + text('') + stream,
        'v59_foreign.ber': b'WVLNRP' + i16(59) + text('') + text('') + b'TPF0\x09TfrReport\x00\x01',
        'v50_foreign.ber': b'WVLNRP' + i16(50) + b'\xff\x0a\x00TfrReport',
        'v42.ber': b'WVLNRP' + i16(42),
        'wrong_magic.ber': b'WVLNMS' + i16(59),
        'v59_damaged_stream.ber': b'WVLNRP' + i16(59) + text('') + text('') + stream[:-3],
    }
    with open(os.path.join(HERE, '..', '..', '..', 'forms', 'model', 'testdata', 'form_v43.frm'), 'rb') as f:
        form = f.read()[8:]
    data, _ = legacy_file(u8(0) + text(''), [])
    empty_model = form_model([])
    seeds['v43_every_element.ber'] = data[:len(data) - len(empty_model)] + form
    folder = os.path.join(HERE, '..', '..', '..', '..', 'fuzz', 'corpus', 'fuzz_report_file')
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    for name in os.listdir(HERE):
        if name.endswith('.ber'):
            with open(os.path.join(HERE, name), 'rb') as source, open(os.path.join(folder, name), 'wb') as f:
                f.write(source.read())


def main():
    global BMP_LOGO
    BMP_LOGO = picture('bmp')
    pages = legacy_pages()
    data, header = legacy_file(u8(1) + i32(1) + BMP_LOGO, pages)
    write('report_v43.ber', data)
    write('report_v43.txt', legacy_dump(header, pages).encode('cp1252'))
    write('report_v43_background0.ber', legacy_file(u8(1) + i32(0), [])[0])
    write('report_v43_background4.ber', legacy_file(u8(1) + i32(4) + wmf(), [])[0])
    write('report_v43_background7.ber', legacy_file(u8(1) + i32(7) + b'\0' * 16, [])[0])
    write('report_v43_no_background.ber', legacy_file(u8(0) + text('ignoriert'), [])[0])
    data, dump = every_kind_stream()
    write('report_v59_every_kind.ber', data)
    write('report_v59_every_kind.txt', dump)
    corpus_seeds()


if __name__ == '__main__':
    main()
