#!/usr/bin/env python3
"""Renders the guitar recordings the standalone tools read, reproducibly.

Each recording is a small Standard MIDI File written here, rendered by fluidsynth with the
General MIDI soundfont from Debian's fluid-soundfont-gm (reverb and chorus off), and folded
to a mono 24-bit WAV at 48 kHz:

  verification/audition/single-coil-plucks-strum-chord.wav  clean electric guitar
  verification/audition/humbucker-plucks-strum-chord.wav    jazz electric guitar
  verification/tuner/low-e-ringing.wav                      one low E left to ring out
  verification/tuner/electric-low-e.wav                     a shorter electric low E

The audition recordings hold the six open strings plucked one at a time (low E first),
then a strum and a chord. Needs: apt-get install fluidsynth fluid-soundfont-gm.
Usage: tools/recordings/make_recordings.py [project root]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 48000
TICKS = 480          # per quarter note
TEMPO_US = 500000    # 120 BPM: one tick is 1/960 s

OPEN_STRINGS = [40, 45, 50, 55, 59, 64]   # E2 A2 D3 G3 B3 E4
E_MAJOR = [40, 47, 52, 56, 59, 64]
A_MAJOR = [45, 52, 57, 61, 64]


def seconds(t):
    return int(round(t * 960))


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi_file(program, notes):
    """notes: list of (start s, length s, key, velocity). One track, channel 0."""
    events = []
    for start, length, key, velocity in notes:
        events.append((seconds(start), 1, bytes([0x90, key, velocity])))
        events.append((seconds(start + length), 0, bytes([0x80, key, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    track += varlen(0) + bytes([0xFF, 0x51, 3]) + TEMPO_US.to_bytes(3, "big")
    track += varlen(0) + bytes([0xC0, program])
    # Reverb and chorus sends off: a dry, DI-like signal.
    track += varlen(0) + bytes([0xB0, 91, 0]) + varlen(0) + bytes([0xB0, 93, 0])
    now = 0
    for tick, _, data in events:
        track += varlen(tick - now) + data
        now = tick
    track += varlen(seconds(1.0)) + bytes([0xFF, 0x2F, 0])
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def audition_notes():
    notes = []
    t = 0.5
    for key in OPEN_STRINGS:
        notes.append((t, 1.6, key, 100))
        t += 2.0
    for i, key in enumerate(E_MAJOR):           # a downward strum, 18 ms between strings
        notes.append((t + 0.018 * i, 2.2, key, 96))
    t += 3.0
    for key in A_MAJOR:                          # a chord struck at once
        notes.append((t, 3.0, key, 104))
    return notes


RECORDINGS = [
    ("audition/single-coil-plucks-strum-chord.wav", 27, audition_notes(), 19.0),
    ("audition/humbucker-plucks-strum-chord.wav", 26, audition_notes(), 19.0),
    ("tuner/low-e-ringing.wav", 27, [(0.4, 15.0, 40, 110)], 16.0),
    ("tuner/electric-low-e.wav", 27, [(0.25, 5.5, 40, 100)], 6.0),
]


def render(midi_bytes, length_s, out_path, work):
    mid = os.path.join(work, "take.mid")
    raw = os.path.join(work, "take.wav")
    with open(mid, "wb") as f:
        f.write(midi_bytes)
    subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "0.6",
                    "-r", str(RATE), "-O", "s16", "-T", "wav", "-F", raw, SOUNDFONT, mid],
                   check=True, stdout=subprocess.DEVNULL)
    with wave.open(raw, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        frames = w.readframes(w.getnframes())
    assert width == 2 and rate == RATE, (width, rate)
    count = min(len(frames) // (2 * channels), int(length_s * RATE))
    out = bytearray()
    for i in range(count):
        total = 0
        for c in range(channels):
            (s,) = struct.unpack_from("<h", frames, 2 * (i * channels + c))
            total += s
        value = int(round(total * 256 / channels))          # 16 -> 24 bit, channel mean
        value = max(-(1 << 23), min((1 << 23) - 1, value))
        out += struct.pack("<i", value)[:3]
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with wave.open(out_path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(bytes(out))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    if not shutil.which("fluidsynth") or not os.path.exists(SOUNDFONT):
        sys.exit("needs fluidsynth and fluid-soundfont-gm (apt-get install fluidsynth fluid-soundfont-gm)")
    with tempfile.TemporaryDirectory() as work:
        for name, program, notes, length in RECORDINGS:
            path = os.path.join(root, "verification", name)
            render(midi_file(program, notes), length, path, work)
            print(path)


if __name__ == "__main__":
    main()
