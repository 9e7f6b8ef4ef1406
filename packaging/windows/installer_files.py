#!/usr/bin/env python3
"""Writes the installer's file lists (an NSIS include) from a staged Windows build:
for each component, a macro that installs its files and one that removes exactly those
files and then the folders they made, deepest first.

    installer_files.py STAGE OUT.nsh

Files are listed in byte order of their names, so the same stage gives the same
installer bytes on any file system."""
import os
import sys

# What goes where: component, path in the stage, NSIS folder it goes to. A staged
# folder becomes that folder (removed at uninstall when nothing else is left in it); a
# staged file goes into that folder. The installer sets the shell folders to all users,
# so $APPDATA is the machine's ProgramData; $INSTDIR is removed by the uninstaller itself.
LAYOUT = [
    ("VST3", "Vorra Kelm.vst3", r"$COMMONFILES64\VST3\Vorra Kelm.vst3"),
    ("APPLICATION", "Vorra Kelm.exe", r"$INSTDIR"),
    ("RENDERER", "vorra-kelm-render.exe", r"$INSTDIR"),
    ("PRESETS", "Presets/State files", r"$INSTDIR\Presets"),
    ("PRESETS", "Presets/VST3", r"$APPDATA\VST3 Presets\Vorra\Vorra Kelm"),
]


def nsis(text):
    """A string for NSIS's double quotes: its variables' sign doubled."""
    if '"' in text or "`" in text:
        raise SystemExit(f"installer_files.py: a quote in {text!r}")
    return text.replace("$", "$$")


def entries(stage, source, target):
    """(install lines, remove lines, folders made) for one row of the layout."""
    path = os.path.join(stage, source)
    if os.path.isfile(path):
        name = nsis(os.path.basename(source))
        return ([f'  SetOutPath "{target}"', f'  File "{path}"'], [f'  Delete "{target}\\{name}"'], [])
    if not os.path.isdir(path):
        raise SystemExit(f"installer_files.py: {path} is not staged")
    install, remove, folders = [], [], []
    for folder, _, files in sorted(os.walk(path)):
        relative = os.path.relpath(folder, path)
        here = target if relative == "." else target + "\\" + nsis(relative.replace("/", "\\"))
        install.append(f'  SetOutPath "{here}"')
        folders.append(here)
        for name in sorted(files):
            install.append(f'  File "{os.path.join(folder, name)}"')
            remove.append(f'  Delete "{here}\\{nsis(name)}"')
    return install, remove, folders


def main():
    stage, out = sys.argv[1], sys.argv[2]
    components = {}
    for component, source, target in LAYOUT:
        install, remove, folders = entries(stage, source, target)
        lines = components.setdefault(component, ([], [], []))
        for mine, more in zip(lines, (install, remove, folders)):
            mine.extend(more)
    with open(out, "w", encoding="utf-8") as nsh:
        nsh.write("; Written by packaging/windows/installer_files.py from the staged build.\n")
        for component, (install, remove, folders) in components.items():
            nsh.write(f"!macro INSTALL_{component}\n" + "\n".join(install) + "\n!macroend\n")
            rmdirs = [f'  RMDir "{folder}"' for folder in sorted(folders, key=lambda f: -f.count("\\"))]
            nsh.write(f"!macro REMOVE_{component}\n" + "\n".join(remove + rmdirs) + "\n!macroend\n")


if __name__ == "__main__":
    main()
