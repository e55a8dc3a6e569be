#!/usr/bin/python3
"""Renders the guitar recordings the standalone tools read, reproducibly.

Each note is a plucked string heard through a magnetic pickup, computed mode by mode:

- the string (648 mm scale, its vibrating length shortened by the fret) is released from a
  triangle whose apex lies where the pick was, so mode n starts with the displacement
  sin(n pi p) / n^2 (p: the pick's place as a fraction of the length from the bridge);
- the modes are slightly sharp of the harmonics (a stiff string: f_n = n f0 sqrt(1 + B n^2)),
  every mode decays at its own rate (the fundamental slowest, high modes within a fraction
  of a second) and a hard pluck starts a few cents sharp, settling within a few tenths of a
  second; muting at the note's end stops the string within some 50 ms;
- a magnetic pickup senses the string's velocity over its window, so mode n is weighted by
  n sin(n pi q) (q: the pickup's place), averaged over the coil's width, and the pickup's
  coil and cable form a resonant low-pass (single coil near 5 kHz, humbucker near 2.7 kHz,
  whose two coils also sample the string at two places).

That gives low strings whose fundamental lies under the whole signal's power, as a real
guitar's does, and which a tuner names: for the plucked E2 and A2 of the audition recordings the
power within a semitone of the fundamental is 8.1 to 9.1 dB under the whole power through the
middle single coil and 10.9 to 12.1 dB through the bridge humbucker (over the whole 1.6 s note
and over its first half second; almost nothing lies above 2 kHz, so the figures below 2 kHz are
the same). Written as mono 24-bit WAV files at 48 kHz:

  verification/audition/single-coil-plucks-strum-chord.wav  middle single coil
  verification/audition/humbucker-plucks-strum-chord.wav    bridge humbucker
  verification/tuner/low-e-ringing.wav                      one low E left to ring out
                                                            (middle single coil)
  verification/tuner/electric-low-e.wav                     a shorter low E (bridge humbucker)

The audition recordings hold the six open strings plucked one at a time (low E first),
then a downward strum of E major and an A major chord struck at once. Everything is computed,
nothing is random: running it again writes the same files. Needs Debian's python3-numpy
(apt-get install python3-numpy).
Usage: tools/recordings/make_recordings.py [project root]
"""
import math
import os
import sys
import wave

import numpy as np

RATE = 48000
A4 = 440.0
SCALE_MM = 648.0

# Open strings, low to high: MIDI note, inharmonicity B, seconds for the fundamental to fall
# by 60 dB.
STRINGS = [(40, 6e-5, 24.0), (45, 5e-5, 19.0), (50, 4e-5, 15.0),
           (55, 3e-5, 11.0), (59, 2.5e-5, 9.0), (64, 2e-5, 8.0)]

# Where a pickup is (mm from the bridge, at the string's centre line), each coil's window width
# in mm, and the pickup's electrical resonance (Hz, Q). A humbucker has two coils.
PICKUPS = {
    "middle single coil": {"coils": [102.0], "window": 12.0, "resonance": (5200.0, 2.2)},
    "bridge humbucker": {"coils": [38.0, 56.0], "window": 14.0, "resonance": (2700.0, 1.6)},
}

PICK_MM = 95.0        # where the strings are struck, from the bridge
MUTE_SECONDS = 0.05   # a muted string dies away with this time constant
HIGHEST_MODE_HZ = 16000.0
HIGH_DAMPING = 1.0e-6  # extra decay rate per Hz^2: a 2 kHz mode rings some 1.5 s
ATTACK_CENTS = 4.0    # a hard pluck's initial sharpness, settling with the time constant below
ATTACK_SETTLE = 0.12


def frequency(key):
    return A4 * 2.0 ** ((key - 69) / 12.0)


def pickup_weights(pickup, length_mm, modes):
    """Per-mode complex gain of the pickup on a vibrating length: place, window and coil."""
    n = modes.astype(np.float64)
    spatial = np.zeros(len(modes))
    for at in pickup["coils"]:
        # The mode's shape sin(n pi x / L) averaged over the coil's window.
        half = 0.5 * pickup["window"] / length_mm
        centre = at / length_mm
        spatial += (np.cos(n * math.pi * (centre - half)) - np.cos(n * math.pi * (centre + half))) / (
            n * math.pi * 2.0 * half)
    return spatial / len(pickup["coils"])


def electrical(pickup, hz):
    f0, q = pickup["resonance"]
    x = hz / f0
    return 1.0 / (1.0 - x * x + 1j * x / q)


def string_note(out, start, length, key, open_key, velocity, pickup):
    """Adds one plucked note (start and length in s) on the string tuned to open_key."""
    open_string = next(s for s in STRINGS if s[0] == open_key)
    _, inharmonicity, t60 = open_string
    fret = key - open_key
    length_mm = SCALE_MM * 2.0 ** (-fret / 12.0)
    f0 = frequency(key)
    count = int(HIGHEST_MODE_HZ / f0)
    n = np.arange(1, count + 1, dtype=np.float64)
    hz = n * f0 * np.sqrt(1.0 + inharmonicity * n * n)
    p = PICK_MM / length_mm
    displacement = np.sin(n * math.pi * p) / (n * n)
    # Velocity: the displacement times the mode's angular frequency; then the pickup.
    gain = displacement * hz / f0 * pickup_weights(pickup, length_mm, n) * electrical(pickup, hz)
    decay = 6.907755 / t60 + HIGH_DAMPING * hz * hz

    first = int(round(start * RATE))
    end = len(out)
    t = np.arange(end - first, dtype=np.float64) / RATE
    # The pitch starts ATTACK_CENTS sharp; its phase runs ahead by the integral of that.
    ahead = ATTACK_CENTS * math.log(2.0) / 1200.0 * ATTACK_SETTLE * (1.0 - np.exp(-t / ATTACK_SETTLE))
    envelope_end = np.ones_like(t)
    mute_at = length
    after = t > mute_at
    envelope_end[after] = np.exp(-(t[after] - mute_at) / MUTE_SECONDS)
    # Past 12 time constants of the mute the string is silent: stop computing there.
    live = int(min(len(t), (mute_at + 12 * MUTE_SECONDS) * RATE))
    t, ahead, envelope_end = t[:live], ahead[:live], envelope_end[:live]
    note = np.zeros(live)
    for k in range(count):
        if abs(gain[k]) < 1e-6 * np.max(np.abs(gain)):
            continue
        phase = 2.0 * math.pi * hz[k] * (t + ahead) + np.angle(gain[k])
        note -= abs(gain[k]) * np.exp(-decay[k] * t) * np.sin(phase)
    out[first:first + live] += velocity * note * envelope_end


OPEN = [s[0] for s in STRINGS]
# Downward E major strum and an A major chord: (played note, its open string).
E_MAJOR = [(40, 40), (47, 45), (52, 50), (56, 55), (59, 59), (64, 64)]
A_MAJOR = [(45, 45), (52, 50), (57, 55), (61, 59), (64, 64)]


def audition(pickup):
    notes = []
    t = 0.5
    for key in OPEN:
        notes.append((t, 1.6, key, key, 1.0))
        t += 2.0
    for i, (key, string) in enumerate(E_MAJOR):   # 18 ms between strings
        notes.append((t + 0.018 * i, 2.2, key, string, 0.85))
    t += 3.0
    for key, string in A_MAJOR:                     # struck at once
        notes.append((t, 3.0, key, string, 0.9))
    return notes


# (file, pickup, notes (start s, length s, key, open string, velocity), length s, RMS level
# of the whole recording)
RECORDINGS = [
    ("audition/single-coil-plucks-strum-chord.wav", "middle single coil", audition, 19.0, 0.052),
    ("audition/humbucker-plucks-strum-chord.wav", "bridge humbucker", audition, 19.0, 0.039),
    ("tuner/low-e-ringing.wav", "middle single coil", lambda _: [(0.4, 15.0, 40, 40, 1.0)], 16.0, 0.036),
    ("tuner/electric-low-e.wav", "bridge humbucker", lambda _: [(0.25, 5.5, 40, 40, 1.0)], 6.0, 0.047),
]


def write_wav(path, samples):
    values = np.clip(np.round(samples * (1 << 23)), -(1 << 23), (1 << 23) - 1).astype("<i4")
    data = values.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(data)


def render(pickup_name, notes, seconds, rms):
    out = np.zeros(int(round(seconds * RATE)))
    pickup = PICKUPS[pickup_name]
    for start, length, key, string, velocity in notes:
        string_note(out, start, length, key, string, velocity, pickup)
    return out * (rms / math.sqrt(np.mean(out * out)))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    for name, pickup, notes, seconds, rms in RECORDINGS:
        path = os.path.join(root, "verification", name)
        write_wav(path, render(pickup, notes(pickup), seconds, rms))
        print(path)


if __name__ == "__main__":
    main()
