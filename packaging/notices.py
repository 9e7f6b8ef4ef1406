#!/usr/bin/env python3
"""Writes the notices a package carries: what its programs and plug-ins hold, under which
licences, where the source of the exact build is, and then the full texts.

    notices.py --version X.Y.Z --commit ID --source NAME [PART ...] > LICENSE.txt

Each PART is a row of PARTS below, the code a package's binaries hold besides the
product's own; the texts are read from the build machine's Debian packages, the ones the
build compiled that code from, so they are always those of the versions built. Written
with LF line ends; a package for Windows turns them into CRLF."""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GPL3 = "/usr/share/common-licenses/GPL-3"
FRAMEWORK_SOURCE = "juce"  # the Debian source package of juce-modules-source

# name: (what it is, its licence in a line, Debian package it comes from, licence files).
PARTS = {
    "framework": (
        "The JUCE framework's modules, compiled into every program and plug-in.",
        "GPL-3 (juce_core, juce_events, juce_audio_basics and juce_audio_devices also ISC)",
        "juce-modules-source",
        ["/usr/share/doc/juce-modules-source/copyright"]),
    "vst3-sdk": (
        "The VST3 SDK that the framework carries, compiled into the VST3 plug-in and the framework's plug-in code.",
        "GPL-3, as its licence offers (its base/ folder BSD-3-Clause)",
        "juce-modules-source",
        ["/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt"]),
    "flac": (
        "libFLAC, which reads and writes FLAC files.",
        "BSD-3-Clause",
        "libflac-dev",
        ["/usr/share/doc/libflac-dev/copyright"]),
    "libpng": (
        "libpng, which the framework's image code reads and writes PNG images with.",
        "libpng licence",
        "libpng-dev",
        ["/usr/share/doc/libpng-dev/copyright"]),
    "libjpeg-turbo": (
        "libjpeg-turbo, which the framework's image code reads and writes JPEG images with.",
        "IJG licence, BSD-3-Clause and Zlib",
        "libjpeg62-turbo-dev",
        ["/usr/share/doc/libjpeg62-turbo-dev/copyright"]),
    "zlib": (
        "zlib, the compression libpng and the framework's compressed streams use.",
        "Zlib",
        "libz-mingw-w64-dev",
        ["/usr/share/doc/libz-mingw-w64-dev/copyright"]),
    "mingw-w64": (
        "The MinGW-w64 runtime (start-up code, POSIX threads), linked into every Windows program and plug-in.",
        "ZPL-2.1, MIT, BSD and public domain, file by file as its copyright file says",
        "mingw-w64-x86-64-dev",
        ["/usr/share/doc/mingw-w64-x86-64-dev/copyright"]),
    "emscripten": (
        "The C and C++ runtime (musl, dlmalloc, libc++, libc++abi and compiler-rt) that Emscripten links into the browser page's WebAssembly engine.",
        "Expat (musl; Emscripten's own code Expat or NCSA), public domain (dlmalloc) and Apache-2.0 with LLVM exception (libc++, libc++abi, compiler-rt)",
        "emscripten",
        ["/usr/share/doc/emscripten/copyright"]),
}


def debian_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}\n", package],
                            capture_output=True, text=True)
    versions = sorted(set(result.stdout.split()))
    if result.returncode != 0 or not versions:
        sys.exit(f"notices.py: the Debian package {package} is not installed")
    return versions[0]


def text_of(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read().rstrip("\n") + "\n"
    except OSError as error:
        sys.exit(f"notices.py: {error}")


def heading(title):
    return f"\n\n{'=' * 78}\n{title}\n{'=' * 78}\n\n"


def notices(version, commit, source, parts):
    framework = debian_version("juce-modules-source")
    out = [f"Vorra Kelm {version}\n\n",
           "What the programs and plug-ins of this package hold, and under which licence:\n\n",
           "- Vorra Kelm's own code: ISC License, Copyright (c) 2026 Vorra.\n"]
    for name in parts:
        what, licence, package, _ = PARTS[name]
        out.append(f"- {what}\n  {licence}; the terms of Debian's {package} {debian_version(package)}.\n")
    out.append(f"""
As a whole they are distributed under the GNU General Public License version 3, whose
full text follows. The source of this exact build is {source}, published
beside this package: the project's source at commit {commit}, with the scripts
that build and pack it. The framework is Debian's juce-modules-source {framework}
(its source package: `apt-get source {FRAMEWORK_SOURCE}={framework}`, or
https://snapshot.debian.org/package/{FRAMEWORK_SOURCE}/{framework.replace('+', '%2B')}/); the build
adapts a few of its files, by exact replacements that cmake/*Adapter.cmake in the
project's source applies at configure time, as docs/framework-adaptations.md lists.
""")
    out.append(heading("Vorra Kelm: ISC License"))
    out.append(text_of(os.path.join(ROOT, "LICENSE")))
    out.append(heading("GNU General Public License version 3"))
    out.append(text_of(GPL3))
    for name in parts:
        for path in PARTS[name][3]:
            out.append(heading(f"{name}: {path}"))
            out.append(text_of(path))
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--commit", required=True)
    parser.add_argument("--source", required=True, help="the file name of the source archive")
    parser.add_argument("parts", nargs="*", choices=sorted(PARTS))
    args = parser.parse_args()
    sys.stdout.write(notices(args.version, args.commit, args.source, args.parts))


if __name__ == "__main__":
    main()
