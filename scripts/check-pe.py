#!/usr/bin/env python3
"""check-pe.py FOLDER...: every program and library in the folders is a
64-bit PE file (PE32+, x86-64) that imports only DLLs Windows itself has.

Reads each file's headers and import table (no outside tool): the programs
are linked statically, so a MinGW runtime DLL, zlib1.dll or any library of
the build machine in the import table means the program would not start on
a Windows machine that has only Windows. Exit code 1 with one line per fault.
"""
import os
import struct
import sys

# DLLs that every supported Windows version has, in lower case.
WINDOWS_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msimg32.dll", "bcrypt.dll", "windowscodecs.dll",
    "winhttp.dll", "ws2_32.dll", "msvcrt.dll", "ntdll.dll", "psapi.dll", "shlwapi.dll", "uxtheme.dll",
    "dwmapi.dll", "version.dll", "imm32.dll", "crypt32.dll", "oleacc.dll", "winmm.dll", "secur32.dll",
    "iphlpapi.dll", "userenv.dll", "rpcrt4.dll", "shcore.dll", "gdiplus.dll", "wininet.dll", "mpr.dll",
}


class PeError(Exception):
    pass


class Image:
    """A PE file's bytes, read through its section table by virtual address."""

    def __init__(self, data):
        self.data = data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise PeError("not a PE file (no MZ header)")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if pe + 24 > len(data) or data[pe:pe + 4] != b"PE\0\0":
            raise PeError("not a PE file (no PE signature)")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        if optional + optional_size > len(data) or optional_size < 2:
            raise PeError("damaged optional header")
        (magic,) = struct.unpack_from("<H", data, optional)
        if magic != 0x20B:
            raise PeError("not PE32+ (optional header magic %#x)" % magic)
        if machine != 0x8664:
            raise PeError("not an x86-64 file (machine %#x)" % machine)
        if optional_size < 112 + 16:
            raise PeError("damaged optional header")
        (self.subsystem,) = struct.unpack_from("<H", data, optional + 68)
        (directories,) = struct.unpack_from("<I", data, optional + 108)
        self.imports_rva = 0
        if directories > 1 and optional_size >= 112 + 16:
            self.imports_rva, _ = struct.unpack_from("<II", data, optional + 112 + 8)
        table = optional + optional_size
        if table + sections * 40 > len(data):
            raise PeError("damaged section table")
        self.sections = []
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + i * 40 + 8)
            self.sections.append((address, max(size, raw_size), raw, raw_size))

    def offset(self, rva):
        for address, size, raw, raw_size in self.sections:
            if address <= rva < address + size and rva - address < raw_size:
                return raw + rva - address
        raise PeError("address %#x lies in no section" % rva)

    def text(self, rva):
        start = self.offset(rva)
        end = self.data.find(b"\0", start, start + 512)
        if end < 0:
            raise PeError("unterminated name at %#x" % rva)
        return self.data[start:end].decode("ascii", "replace")

    def imported_dlls(self):
        names = []
        if not self.imports_rva:
            return names
        at = self.offset(self.imports_rva)
        for _ in range(4096):
            if at + 20 > len(self.data):
                raise PeError("damaged import table")
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if not (lookup or name or thunks):
                return names
            names.append(self.text(name))
            at += 20
        raise PeError("import table without end")


def faults_of(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        image = Image(data)
        foreign = [d for d in image.imported_dlls() if d.lower() not in WINDOWS_DLLS]
    except (PeError, struct.error) as e:
        return ["%s: %s" % (path, e)]
    return ["%s: imports %s, which Windows does not have" % (path, d) for d in foreign]


def main(folders):
    faults, checked = [], 0
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.lower().endswith((".exe", ".dll")):
                checked += 1
                faults += faults_of(os.path.join(folder, name))
    for fault in faults:
        print(fault)
    if checked == 0:
        print("no programs in %s" % ", ".join(folders))
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
