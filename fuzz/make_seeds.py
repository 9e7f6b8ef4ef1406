#!/usr/bin/env python3
"""Writes a fuzz target's seeds: valid inputs and near-misses of them.

make_seeds.py OUT [state|settings]: state blobs (the default), or settings files."""
import os
import struct
import sys

HEADER = '<?xml version="1.0" encoding="UTF-8"?> '
IDS = ["chop", "damping", "drift", "freeze", "gravity", "mix", "scatter", "shimmer", "size"]


def raw_blob(raw, length=None, magic=b"VC2!"):
    return magic + struct.pack("<i", len(raw) if length is None else length) + raw + b"\0"


def blob(text, length=None, magic=b"VC2!"):
    return raw_blob(text.encode("utf-8"), length, magic)


def params(values, root="PARAMETERS"):
    children = "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in values)
    return f"{HEADER}<{root}>{children}</{root}>"


def nested(depth, close=True, decoy=""):
    """A state whose mix child holds a chain of elements, depth levels in all."""
    inner = depth - 2
    chain = decoy + "<x>" * inner + ("</x>" * inner if close else "")
    return f"{HEADER}<PARAMETERS><PARAM id=\"mix\" value=\"0.2\">{chain}</PARAM></PARAMETERS>"


def main(out):
    defaults = params([(i, 0.5) for i in IDS])
    seeds = {
        "defaults": blob(defaults),
        "non-default": blob(params([("mix", 0.25), ("freeze", 1.0), ("size", 0.9)])),
        "other-root": blob(params([("chop", 0.75)], root="SOMETHING")),
        "out-of-range": blob(params([("mix", 3.5), ("size", -2), ("drift", "nan"), ("gravity", "1e40")])),
        "unknown-ids": blob(params([("nothing", 1), ("", 0.2)])),
        "long-length": blob(defaults, length=1 << 30),
        "zero-length": blob(defaults, length=0),
        "negative-length": blob(defaults, length=-1),
        "wrong-magic": blob(defaults, magic=b"VC1!"),
        "truncated": blob(defaults)[:40],
        "header-only": b"VC2!\x05\0\0\0",
        "not-xml": blob("<PARAMETERS><PARAM id=\"mix\" value=\"0.2\">"),
        "nested": blob(f"{HEADER}<PARAMETERS><PARAM id=\"mix\" value=\"0.2\"><PARAM id=\"size\"/></PARAM></PARAMETERS>"),
        # Nesting around the loader's limit, and far past it within the fuzzer's length.
        "depth-64": blob(nested(64)),
        "depth-65": blob(nested(65)),
        "depth-2600-unclosed": blob(nested(2600, close=False)),
        "stray-quote-in-a-tag": blob(nested(40).replace('<x>', '<x">', 1)),
        "end-tag-over-a-comment": blob(nested(40).replace('<x>', '</y <!--z><x>', 1)),
        "depth-with-decoys": blob(nested(63, decoy="<!-- <a> --><![CDATA[<b>]]><y q='/>' r=\"a > b\">")),
        "entities": blob(f"{HEADER}<PARAMETERS><PARAM id=\"m&#105;x\" value=\"&#48;.3\"/></PARAMETERS>"),
        # Text that ends inside a character reference, with no terminator after it.
        "reference-cut-at-the-end": b"VC2!\x06\0\0\0<S>&#x",
        # An overlong "2" in a tag name, and an attribute with no space before it.
        "overlong-in-a-tag-name": bytes.fromhex(
            "56433221223f3e203c533e3cc0b22069643d22667265657a65227661"
            "6c75653d2235222f3e3c2f3e"),
        "overlong-quote-in-a-value": raw_blob(b'<PARAMETERS><PARAM id="mix" value="0.9" x="\xc0\xa2"/></PARAMETERS>'),
        "overlong-lt-in-text": raw_blob(b'<PARAMETERS><PARAM id="mix" value="0.9"/>\xc0\xbcPARAM id="size"/></PARAMETERS>'),
        "surrogate": raw_blob(b'<PARAMETERS><PARAM id="mix" value="0.9"/>\xed\xa0\x80</PARAMETERS>'),
        "beyond-unicode": raw_blob(b'<PARAMETERS><PARAM id="mix" value="0.9\xf4\x90\x80\x80"/></PARAMETERS>'),
        "non-ascii-name": blob("<PARAMETERS><PARAM\u00e9 id=\"mix\" value=\"0.9\"/></PARAMETERS>"),
        "no-space-between-attributes": blob("<PARAMETERS><PARAM id=\"mix\"value=\"0.9\"/></PARAMETERS>"),
        "doctype-entity": blob("<!DOCTYPE P [<!ENTITY e \"<PARAM id='mix' value='0.9'/>\">]><PARAMETERS>&e;</PARAMETERS>"),
        "entity-swallowing-a-quote": blob("<PARAMETERS><PARAM id=\"mix\" value=\"0.9\" x=\"&bogus\" id=\"size\" y=\";\"/></PARAMETERS>"),
    }
    # References cut short, in text and in a value, at the end of the text and before more.
    element = '<PARAMETERS><PARAM id="mix" value="0.9'
    for name, ref in [("hash", "&#"), ("hex", "&#x"), ("decimal", "&#123"), ("amp", "&amp")]:
        seeds[f"reference-{name}-ending-a-value"] = blob(element + ref)
        seeds[f"reference-{name}-inside-a-value"] = blob(element + ref + '"/></PARAMETERS>')
        seeds[f"reference-{name}-ending-the-text"] = blob(element + '"/>' + ref)
        seeds[f"reference-{name}-inside-the-text"] = blob(element + '"/>' + ref + "<x/></PARAMETERS>")
    write(out, seeds)


def settings_seeds(out):
    """The application's settings file: as the application writes it, and damaged."""
    state = blob(params([(i, 0.5) for i in IDS]))
    encoded = encode_memory_block(state)
    good = ('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
            f'  <VALUE name="filterState" val="{encoded}"/>\n'
            '  <VALUE name="shouldMuteInput" val="0"/>\n'
            '  <VALUE name="windowX" val="120"/>\n'
            '  <VALUE name="audioSetup">\n'
            '    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" sampleRate="48000.0"/>\n'
            '  </VALUE>\n</PROPERTIES>\n')
    head = '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0'
    seeds = {
        "as-written": good.encode(),
        "references": (head + '&#x31;&amp;&lt;&#10;"/>\n</PROPERTIES>\n').encode(),
        "cut-reference-at-the-end": (head + "&#x").encode(),
        "cut-reference-in-text": (head + '"/>&#\n</PROPERTIES>').encode(),
        "overlong-lt": head.encode() + b'"/>\xc0\xbcVALUE name="x" val="1"/></PROPERTIES>',
        "lead-byte-at-the-end": good.encode()[:-2] + b"\xe6",
        # Found by fuzzing: the parser read the text before an instruction for ever.
        "instruction-inside-text": (head + '"/>x<?p?>y<VALUE name="windowX" val="7"/></PROPERTIES>').encode(),
        # The binary form: "PROP", a count, each key and value up to a zero. Found by
        # fuzzing: a key that is not UTF-8 overran its copy.
        "binary": b"PROP\x02\0\0\0windowX\x0012\0shouldMuteInput\x000\0",
        "binary-key-not-utf-8": b"PROP\x01\0\0\0\xe0\xc3\xa9\xbe\xb3\xaa\xba\xe1nam\0" + b"1\0",
    }
    write(out, seeds)


def encode_memory_block(data):
    """The framework's memory-block text encoding: the size, a dot, six bits a character."""
    chars = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(chars[(bits >> (6 * i)) & 63] for i in range(count))


def write(out, seeds):
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    {"state": main, "settings": settings_seeds}[sys.argv[2] if len(sys.argv) > 2 else "state"](sys.argv[1])
