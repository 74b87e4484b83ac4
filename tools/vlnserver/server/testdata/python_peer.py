# An independent client of the database server, written from the protocol's
# request table with the standard library alone: every message is a 4-byte
# little-endian length, then W 1 (request) or W 2 (response), W the code,
# then the fields (W/H 16 bits, I 32 bits, T counted 8-bit text, U counted
# UTF-16 text, B counted bytes), all little-endian.
# Arguments: socket path, database folder.  Prints one line per check and
# exits 0 when the server's bytes are what the table says.
import socket
import struct
import sys

def w(v): return struct.pack('<H', v & 0xFFFF)
def i(v): return struct.pack('<i', v)
def t(s): return i(len(s)) + s.encode('latin-1')
def u(s): return i(len(s)) + s.encode('utf-16-le')
def b(data): return i(len(data)) + data

def exchange(sock, code, fields):
    message = w(1) + w(code) + fields
    sock.sendall(struct.pack('<I', len(message)) + message)
    head = b''
    while len(head) < 4:
        part = sock.recv(4 - len(head))
        if not part: raise SystemExit('closed before the answer of %d' % code)
        head += part
    (n,) = struct.unpack('<I', head)
    body = b''
    while len(body) < n:
        part = sock.recv(n - len(body))
        if not part: raise SystemExit('cut answer of %d' % code)
        body += part
    mark, echoed = struct.unpack('<HH', body[:4])
    if mark != 2 or echoed != code: raise SystemExit('bad head %r for %d' % (body[:4], code))
    return body[4:]

failures = []
def check(name, got, want):
    print('%s: %r' % (name, got))
    if got != want: failures.append('%s: got %r want %r' % (name, got, want))

path, database = sys.argv[1], sys.argv[2]
sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
sock.settimeout(20)
sock.connect(path)

check('login', exchange(sock, 1, t(database)), w(1))
session = 1
check('create database', exchange(sock, 1000, w(session) + w(0) + t(database) + w(0) + w(1) + u('')), w(0))
check('connect', exchange(sock, 1001, w(session) + t(database) + u('') + u('') + w(0)), w(0))
check('single file', exchange(sock, 1004, w(session)), w(0))
check('table exists', exchange(sock, 1022, w(session) + t('nichtda.dat')), w(0))
names = exchange(sock, 1006, w(session) + i(100))
check('table names', names, i(0) + t(''))
# A table: header of 268 bytes (name at 0, level at 256, 262 = 1, 264 = 100),
# one column record of 568 bytes (name at 2, type at 556, size at 560).
header = bytearray(268)
header[0:6] = b'Zahlen'
header[256:258] = w(5)
header[262] = 1
header[264:268] = i(100)
column = bytearray(568)
column[2:6] = b'Wert'
column[556:558] = w(16)
create = w(session) + b(bytes(header)) + u('') + w(1) + b(bytes(column)) + w(0) + w(0) + w(0)
check('create table', exchange(sock, 1031, create), w(0))
opened = exchange(sock, 1011, w(session) + u('Zahlen') + u('') + w(15) + w(0) + w(0))
(relation,) = struct.unpack('<h', opened)
check('relation positive', relation > 0, True)
check('record count', exchange(sock, 2025, w(relation)), i(0))
cursor_answer = exchange(sock, 3000, w(relation) + t('py'))
(cursor,) = struct.unpack('<h', cursor_answer)
check('cursor positive', cursor > 0, True)
check('append', exchange(sock, 3002, w(cursor)), w(0))
check('post', exchange(sock, 3003, w(cursor)), w(0))
check('cursor count', exchange(sock, 3015, w(cursor)), i(1))
check('unknown code', exchange(sock, 4711, b''), w(2**16 - 107))
check('piece without transfer', exchange(sock, 3504, w(cursor) + i(0) + b(b'ab')), w(2**16 - 56))
check('close cursor', exchange(sock, 3001, w(cursor)), w(0))
check('free', exchange(sock, 1003, w(session)), w(0))
sock.close()
if failures:
    print('\n'.join(failures))
    sys.exit(1)
