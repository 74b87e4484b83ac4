#!/usr/bin/env python3
"""Writes a program file by hand from its documented layout, and the offsets
of its fields (program_file.offsets: "name offset" lines) that the loader's
tests damage one by one.  The file also seeds the program-file fuzz target.
Run from the repository root."""
import struct

def s32(text):  # program string: int32 length and the bytes
    b = text.encode('cp1252')
    return struct.pack('<i', len(b)) + b

def s16(text):  # external-call table string: uint16 length and the bytes
    b = text.encode('cp1252')
    return struct.pack('<H', len(b)) + b

out = bytearray()
offsets = {}

def mark(name):
    offsets[name] = len(out)

def decl(name, type_, kind, flags):
    return s32(name) + struct.pack('<hhB', type_, kind, flags) + bytes(32)

END = s32('')

out += bytes([0x21])
mark('debug')
out += bytes([1])
mark('module_count')
out += struct.pack('<h', 1)
out += s32('Kreis.mod') + s32('/src/Kreis.mod')
mark('module_kind')
out += bytes([1])
out += bytes(48)
mark('section_table')
out += struct.pack('<9i', 1, 0, 0, 0, 0, 0, 0, 0, 0)
out += bytes(540)
mark('module_declarations')
out += s32('Radius') + struct.pack('<h', 2)
out += struct.pack('<hB', 1, 0) + bytes(32)
out += END
mark('variable_count')
out += struct.pack('<h', 1)
mark('variable_kind')
out += struct.pack('<hB', 1, 0) + s32('n') + struct.pack('<H', 1)
mark('variable_module')
out += bytes([1]) + bytes(32)
mark('procedure_count')
out += struct.pack('<h', 1)
out += s32('Flaeche') + struct.pack('<h', 0)
mark('procedure_module')
out += bytes([1])
mark('procedure_entry')
out += struct.pack('<i', 2)
mark('procedure_parameters')
out += struct.pack('<hh', 0, 2)
out += END
mark('external_names')
out += struct.pack('<i', 1) + s16('Beep') + struct.pack('<h', 1)
out += struct.pack('<i', 1) + s16('Beep') + struct.pack('<h', 1) + struct.pack('<Bh', 1, 0)
out += struct.pack('<h', 0) + bytes([0]) + struct.pack('<i', 0)
out += struct.pack('<i', 1) + s16('libc.so.6')
mark('dll_handle')
out += struct.pack('<i', 0)
mark('code_length')
out += struct.pack('<i', 4096)
mark('code')
code = bytearray(4096)
code[0] = 2    # sopEnd: the main program
code[1] = 33   # sopReturn: the procedure "Flaeche"
out += code
offsets['size'] = len(out)

with open('fuzz/corpus/fuzz_program_file/documented_layout', 'wb') as f:
    f.write(out)
with open('language/compiler/testdata/program_file.offsets', 'w') as f:
    for name, offset in offsets.items():
        f.write('%s %d\n' % (name, offset))
