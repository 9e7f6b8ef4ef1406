#!/usr/bin/env python3
"""Writes the page's built-in sound: five seconds of plucked strings, a slow figure on a
D major ninth, mono 16-bit at 44.1 kHz. Plucks are Karplus-Strong strings excited by a
fixed noise sequence, so every build writes the same bytes.

    sound.py OUT.wav"""
import struct
import sys

RATE = 44100
SECONDS = 5.0

# (start in seconds, frequency in Hz, level)
NOTES = [
    (0.00, 146.83, 0.55), (0.30, 220.00, 0.45), (0.60, 293.66, 0.45), (0.90, 369.99, 0.40),
    (1.20, 440.00, 0.40), (1.65, 659.25, 0.30), (2.10, 554.37, 0.32), (2.55, 440.00, 0.35),
    (3.00, 329.63, 0.38), (3.00, 110.00, 0.50),
]


def noise(seed):
    """A fixed sequence of numbers in [-1, 1): a 32-bit linear congruential generator."""
    state = seed
    while True:
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        yield state / 2147483648.0 - 1.0


def pluck(frequency, level, samples, seed):
    period = max(2, round(RATE / frequency))
    source = noise(seed)
    line = [next(source) * level for _ in range(period)]
    # One pass of smoothing takes the edge off the noise burst: a softer pick.
    line = [(line[i] + line[i - 1]) * 0.5 for i in range(period)]
    mean = sum(line) / period  # no offset: the string swings about zero
    line = [v - mean for v in line]
    out = []
    for n in range(samples):
        i = n % period
        value = line[i]
        out.append(value)
        line[i] = 0.4985 * (value + line[(i + 1) % period])  # losing a little each round
    return out


def main():
    total = int(RATE * SECONDS)
    mix = [0.0] * total
    for index, (start, frequency, level) in enumerate(NOTES):
        begin = int(start * RATE)
        for n, value in enumerate(pluck(frequency, level, total - begin, 12345 + index)):
            mix[begin + n] += value
    fade = int(0.3 * RATE)  # the last moments fade to nothing
    for n in range(fade):
        mix[total - fade + n] *= 1.0 - n / fade
    peak = max(abs(v) for v in mix)
    scale = 0.7 / peak
    frames = b"".join(struct.pack("<h", max(-32768, min(32767, round(v * scale * 32767)))) for v in mix)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(frames), b"WAVE", b"fmt ", 16, 1, 1,
                         RATE, RATE * 2, 2, 16, b"data", len(frames))
    with open(sys.argv[1], "wb") as out:
        out.write(header + frames)


if __name__ == "__main__":
    main()
