#!/usr/bin/env python3
"""The PE check refuses what would not run on Windows: a host (ELF) file, a
32-bit or PE32 file, a program that imports a DLL Windows does not have.
Takes one program of the build (PROGRAM) and changes copies of it."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import importlib.util
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-pe.py")
PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None
_spec = importlib.util.spec_from_file_location("check_pe", CHECK)
check_pe = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_pe)


def import_name_offset(data, dll):
    """Where the import table names the DLL in the file."""
    image = check_pe.Image(bytes(data))
    at = image.offset(image.imports_rva)
    while True:
        lookup, _, _, name, thunks = struct.unpack_from("<IIIII", data, at)
        if not (lookup or name or thunks):
            raise AssertionError("%s is not imported" % dll)
        if image.text(name).lower() == dll:
            return image.offset(name)
        at += 20


class CheckPeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="check-pe-")
        with open(PROGRAM, "rb") as f:
            self.program = bytearray(f.read())

    def tearDown(self):
        shutil.rmtree(self.folder)

    def check(self, data, name="prog.exe"):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)
        run = subprocess.run([sys.executable, CHECK, self.folder], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_the_program_as_built_passes(self):
        self.assertEqual(self.check(self.program), (0, ""))

    def test_an_import_windows_does_not_have_fails(self):
        at = import_name_offset(self.program, "kernel32.dll")
        self.program[at:at + 12] = b"zlibwin1.dll"
        code, output = self.check(self.program)
        self.assertEqual(code, 1)
        self.assertIn("imports zlibwin1.dll", output)

    def test_a_pe32_file_fails(self):
        (pe,) = struct.unpack_from("<I", self.program, 0x3C)
        struct.pack_into("<H", self.program, pe + 24, 0x10B)
        self.assertEqual(self.check(self.program)[0], 1)

    def test_a_host_program_under_a_windows_name_fails(self):
        with open("/bin/sh", "rb") as f:
            code, output = self.check(f.read())
        self.assertEqual(code, 1)
        self.assertIn("not a PE file", output)

    def test_a_truncated_file_fails_cleanly(self):
        code, output = self.check(self.program[:300])
        self.assertEqual(code, 1)
        self.assertNotIn("Traceback", output)


if __name__ == "__main__":
    unittest.main()
