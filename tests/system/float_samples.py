"""Float samples of a render, for comparing hosts bit for bit.

    float_samples.py raw FILE.wav > FILE.raw      the data of a 32-bit float WAV, as raw float32
    float_samples.py same A.raw B.raw WHAT         exit 1 unless the two raw files hold the
                                                   same bits, naming the first frame that differs
    float_samples.py differ A.raw B.raw WHAT       exit 1 if the two raw files hold the same bits
"""
import struct
import sys


def wav_data(path):
    data = open(path, "rb").read()
    if data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        sys.exit("FAIL: %s is not a WAV file" % path)
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", data[at + 8:at + 24])
            if tag != 3 or bits != 32:
                sys.exit("FAIL: %s is not 32-bit float" % path)
        if chunk == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    sys.exit("FAIL: %s has no data" % path)


def main():
    command = sys.argv[1]
    if command == "raw":
        sys.stdout.buffer.write(wav_data(sys.argv[2]))
        return
    a, b, what = open(sys.argv[2], "rb").read(), open(sys.argv[3], "rb").read(), sys.argv[4]
    if command == "differ":
        if a == b:
            sys.exit("FAIL: %s: the output is the input" % what)
        print("%s: differs, as it should" % what)
        return
    if a == b and len(a) > 0:
        print("%s: %d frames, the same bits" % (what, len(a) // 8))
        return
    frames = min(len(a), len(b)) // 8
    first = next((i for i in range(frames) if a[i * 8:i * 8 + 8] != b[i * 8:i * 8 + 8]), frames)
    sys.exit("FAIL: %s: %d frames against %d; the first to differ is frame %d" % (what, len(a) // 8, len(b) // 8, first))


main()
