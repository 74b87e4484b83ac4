#!/usr/bin/env python3
"""Writes program sections by hand from their documented layout: modules,
variables, procedures and the external-call table, in that order.  The store
must read them and write them back byte for byte; the files also seed the
program-sections fuzz target.  Run from the repository root."""
import struct

def s32(text):  # program string: int32 length and the bytes
    b = text.encode('cp1252')
    return struct.pack('<i', len(b)) + b

def s16(text):  # external-call table string: uint16 length and the bytes
    b = text.encode('cp1252')
    return struct.pack('<H', len(b)) + b

TABLE_SET = bytes(32)
def table_set(*slots):
    b = bytearray(32)
    for s in slots:
        b[s // 8] |= 1 << (s % 8)
    return bytes(b)

def decl(name, type_, kind, flags, tset=TABLE_SET, block=b''):
    return s32(name) + struct.pack('<hhB', type_, kind, flags) + tset + block

def dim_block(bounds, element_size, buffer_size):
    b = list(bounds) + [0] * (10 - len(bounds))
    return struct.pack('<10i', *b) + struct.pack('<ii', element_size, buffer_size) + bytes([len(bounds), 0, 0, 0])

END = s32('')

modules = struct.pack('<h', 1)
modules += s32('Main.mod') + s32('/src/Main.mod') + bytes([1])
modules += bytes(range(48)) + struct.pack('<9i', *range(9)) + bytes([7]) * 540
modules += decl('Member', 3, 1, 0) + END

variables = struct.pack('<h', 4)
variables += struct.pack('<hB', 1, 16) + s32('k') + struct.pack('<HB', 1, 1) + TABLE_SET + struct.pack('<q', -42)
variables += struct.pack('<hB', 0, 0)  # an empty slot
variables += struct.pack('<hB', 2, 2) + s32('a') + struct.pack('<HB', 2, 1) + dim_block([1, 2], 8, 48)
variables += struct.pack('<hB', 4, 16) + s32('heute') + struct.pack('<HB', 3, 1) + table_set(2) + s32('\xc8\x05(\xcf\x21)')

procedures = struct.pack('<h', 1)
procedures += s32('Proc') + struct.pack('<hBihh', 1, 1, 4096, 2, 1)
procedures += decl('x', 1, 1, 1) + decl('arr', 10, 2, 1, block=dim_block([15], 1, 2)) + decl('y', 2, 1, 0) + END

external = struct.pack('<i', 2)
external += s16('AddI4') + struct.pack('<h', 1) + s16('Shout') + struct.pack('<h', 2)
external += struct.pack('<i', 2)
external += s16('AddI4') + struct.pack('<h', 3) + struct.pack('<BhBhBh', 1, 1, 0, 1, 0, 1) + struct.pack('<h', 2)
external += bytes([3, 3, 3]) + struct.pack('<i', 0)
external += s16('Shout') + struct.pack('<h', 2) + struct.pack('<BhBh', 1, 0, 2, 3) + struct.pack('<h', 1)
external += bytes([0, 11]) + struct.pack('<i', -1)
external += struct.pack('<i', 1) + s16('VlnTestExt.dll') + struct.pack('<i', 0)

with open('fuzz/corpus/fuzz_program_sections/documented_layout', 'wb') as f:
    f.write(modules + variables + procedures + external)
with open('fuzz/corpus/fuzz_program_sections/empty_sections', 'wb') as f:
    f.write(struct.pack('<hhh', 0, 0, 0) + struct.pack('<iii', 0, 0, 0))
