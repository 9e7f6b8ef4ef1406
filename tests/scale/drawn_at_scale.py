#!/usr/bin/env python3
"""Checks that a capture of the editor at a scale is drawn at that scale, not enlarged:

    drawn_at_scale.py CAPTURE.png ONE_X.png SCALE [RENDER.png]

ONE_X.png is the editor captured at scale 1 (860 x 440) in the same state, RENDER.png
the editor drawn offscreen at SCALE (editor_snapshot's scale=S) on the same platform;
without it (the Windows build draws its text with the system's fonts, so the native
drawing is no reference for it) the capture is held to the other checks alone.
- Size: the capture is 860 x 440 times the scale, rounded.
- Drawn at the screen's resolution: the capture is the editor drawn at that scale, not a
  smaller picture enlarged. At every scale it matches the offscreen drawing at that
  scale: at most 0.1 % of its pixels differ from it by more than 8 in a channel (a 1x
  picture enlarged differs in about 1 % or more). At whole scales, besides, a sharp
  capture has many aligned 2x2 pixel blocks with a hard edge inside (a luma range over
  128: text, ticks and arcs drawn at the screen's pixels), where the 1x capture enlarged
  to the same size has almost none: the capture must have more than five times as many
  as the enlargement (lanczos, the sharpest of ImageMagick's filters) and at least a few
  hundred.
- Where it is at 1x: every point of the 1x capture inside a flat area (a 5x5 neighbourhood
  of one colour) has that colour, within 3 per channel, at its scaled place. An editor
  cropped, drawn in a corner or offset fails here.
"""
import subprocess
import sys

LOGICAL_WIDTH, LOGICAL_HEIGHT = 860, 440


def read_rgb(path, size=None):
    """The image as (width, height, bytes of RGB), enlarged with lanczos to size if given."""
    geometry = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    width, height = (int(v) for v in geometry.split())
    command = ["convert", path]
    if size is not None:
        width, height = size
        command += ["-filter", "Lanczos", "-resize", f"{width}x{height}!"]
    data = subprocess.run(command + ["-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return width, height, data


def hard_edged_blocks(width, height, data):
    luma = [(2 * data[i] + 5 * data[i + 1] + data[i + 2]) // 8 for i in range(0, len(data), 3)]
    count = 0
    for y in range(0, height - 1, 2):
        row, below = y * width, (y + 1) * width
        for x in range(0, width - 1, 2):
            block = (luma[row + x], luma[row + x + 1], luma[below + x], luma[below + x + 1])
            if max(block) - min(block) > 128:
                count += 1
    return count


def main():
    capture, one_x, scale = sys.argv[1], sys.argv[2], float(sys.argv[3])
    render = sys.argv[4] if len(sys.argv) > 4 else None
    width, height, pixels = read_rgb(capture)
    expected = (round(LOGICAL_WIDTH * scale), round(LOGICAL_HEIGHT * scale))
    failures = []
    if (width, height) != expected:
        failures.append(f"the capture is {width}x{height}, not {expected[0]}x{expected[1]}")
        print("\n".join("FAIL: " + f for f in failures))
        return 1

    enlarged = read_rgb(one_x, expected)[2]
    if render is not None:
        drawn = read_rgb(render)[2]
        def differing(a, b):
            return sum(1 for i in range(0, len(a), 3) if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 8)
        off, off_enlarged = differing(pixels, drawn), differing(enlarged, drawn)
        share = 100.0 * off / (width * height)
        print(f"pixels off the drawing at {scale}: {off} ({share:.2f} %); the 1x capture enlarged: {off_enlarged}"
              f" ({100.0 * off_enlarged / (width * height):.2f} %)")
        if share > 0.1:
            failures.append("the capture is not the editor drawn at its scale")
    if scale == int(scale) and scale > 1:
        sharp = hard_edged_blocks(width, height, pixels)
        blurred = hard_edged_blocks(width, height, enlarged)
        print(f"hard-edged 2x2 blocks: {sharp} drawn at {scale}, {blurred} in the 1x capture enlarged")
        if sharp < 300 or sharp <= 5 * blurred:
            failures.append("the capture is not drawn at the screen's resolution")

    w1, h1, base = read_rgb(one_x)
    def at(data, w, x, y):
        i = 3 * (y * w + x)
        return data[i:i + 3]
    checked = misplaced = 0
    for y in range(2, h1 - 2, 7):
        for x in range(2, w1 - 2, 7):
            colour = at(base, w1, x, y)
            if any(at(base, w1, x + dx, y + dy) != colour for dx in range(-2, 3) for dy in range(-2, 3)):
                continue
            checked += 1
            shown = at(pixels, width, min(int((x + 0.5) * scale), width - 1), min(int((y + 0.5) * scale), height - 1))
            if max(abs(a - b) for a, b in zip(shown, colour)) > 3:
                misplaced += 1
    print(f"flat points of the 1x capture: {checked} checked, {misplaced} not in place")
    if checked < 1000 or misplaced > 0:
        failures.append(f"{misplaced} of {checked} points of the 1x picture are not where they belong")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
