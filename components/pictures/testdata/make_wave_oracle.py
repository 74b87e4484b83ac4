#!/usr/bin/env python3
"""Writes wave_oracle.txt: RIFF/WAVE images and what Python's wave module
reads from them, the independent oracle of the WAVE reader's tests.

Each line: name, expectation, channels, sample width, frame rate, frame
count, the frames (hex), the file (hex); "-" where there is nothing.
The expectation is "accept" when wave reads the file and every frame of its
data chunk is inside the bytes, with the RIFF chunk inside them too; "refuse"
otherwise (wave's own error, or a file that claims more than it holds).

Run from this folder: python3 make_wave_oracle.py
"""
import io
import struct
import wave


def made(channels, width, rate, frames):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(frames)
    return out.getvalue()


def samples(n):
    return bytes((i * 37 + 11) & 0xFF for i in range(n))


def chunk(name, body, pad=True):
    data = name + struct.pack("<I", len(body)) + body
    if pad and len(body) % 2:
        data += b"\0"
    return data


def riff(*chunks, size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if size is None else size) + body


def fmt(tag=1, channels=1, rate=8000, bits=16, extra=b""):
    width = (bits + 7) // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * channels * width,
                                      channels * width, bits) + extra)


cases = [
    ("mono8", made(1, 1, 8000, samples(7))),
    ("stereo16", made(2, 2, 44100, samples(20))),
    ("mono24", made(1, 3, 22050, samples(12))),
    ("stereo32", made(2, 4, 48000, samples(24))),
    ("six16", made(6, 2, 11025, samples(36))),
    ("no_frames", made(1, 2, 8000, b"")),
    ("list_before_data", riff(fmt(), chunk(b"LIST", b"INFOx"), chunk(b"data", samples(8)))),
    ("junk_before_fmt", riff(chunk(b"JUNK", samples(6)), fmt(channels=2), chunk(b"data", samples(16)))),
    ("fmt_with_extension", riff(fmt(bits=8, extra=b"\0\0"), chunk(b"data", samples(5)))),
    ("partial_frame", riff(fmt(channels=2), chunk(b"data", samples(10)))),
    ("odd_data_no_pad", riff(fmt(bits=8), chunk(b"data", samples(5), pad=False))),
    ("chunk_after_data", riff(fmt(), chunk(b"data", samples(6)), chunk(b"LIST", samples(4)))),
    ("twelve_bits", riff(fmt(bits=12), chunk(b"data", samples(8)))),
    ("trailing_bytes", riff(fmt(), chunk(b"data", samples(4))) + b"tail"),
    ("empty", b""),
    ("three_bytes", b"RIF"),
    ("riff_only", b"RIFF\x04\0\0\0WAVE"),
    ("not_riff", b"RIFX" + riff(fmt(), chunk(b"data", samples(4)))[4:]),
    ("not_wave", b"RIFF" + riff(fmt(), chunk(b"data", samples(4)))[4:8] + b"AVI " + riff(fmt(), chunk(b"data", samples(4)))[12:]),
    ("float_tag", riff(fmt(tag=3, bits=32), chunk(b"data", samples(8)))),
    ("no_channels", riff(fmt(channels=0), chunk(b"data", samples(4)))),
    ("no_bits", riff(fmt(bits=0), chunk(b"data", samples(4)))),
    ("data_before_fmt", riff(chunk(b"data", samples(4)), fmt())),
    ("no_data", riff(fmt())),
    ("short_fmt", riff(chunk(b"fmt ", struct.pack("<HHIIH", 1, 1, 8000, 16000, 2)), chunk(b"data", samples(4)))),
    ("riff_ends_before_data", riff(fmt(), chunk(b"data", samples(4)), size=4 + 24)),
    ("data_past_end", riff(fmt(), chunk(b"data", samples(8)))[:-3]),
    ("riff_past_end", riff(fmt(), chunk(b"data", samples(8)), size=4 + 24 + 8 + 8 + 100)),
    ("fmt_past_end", riff(fmt())[:30]),
    ("header_cut", riff(fmt(), chunk(b"data", samples(4)))[:40]),
]


def oracle(data):
    try:
        with wave.open(io.BytesIO(data), "rb") as w:
            p = w.getparams()
            frames = w.readframes(p.nframes)
    except (wave.Error, EOFError, struct.error):
        return None
    whole = len(frames) == p.nframes * p.nchannels * p.sampwidth
    inside = len(data) >= 8 and struct.unpack_from("<I", data, 4)[0] + 8 <= len(data)
    return p, frames, whole and inside


with open("wave_oracle.txt", "w") as out:
    for name, data in cases:
        r = oracle(data)
        if r is None or not r[2]:
            out.write(f"{name} refuse - - - - - {data.hex() or '-'}\n")
        else:
            p, frames = r[0], r[1]
            out.write(f"{name} accept {p.nchannels} {p.sampwidth} {p.framerate} {p.nframes} "
                      f"{frames.hex() or '-'} {data.hex()}\n")
