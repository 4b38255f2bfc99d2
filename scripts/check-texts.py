#!/usr/bin/env python3
"""check-texts.py FOLDER...: every narrow string literal with letters beyond
ASCII must be a code page 1250 text, written in UTF-8 source with the `_cp`
suffix ("Błąd"_cp). A Polish text without it reaches the translation and the
message boxes as UTF-8 bytes read as code page 1250: garbled, and never found
in a translation file.

Adjacent literals ("a" "b"_cp) form one text: one `_cp` anywhere in the run
covers it, as in C++. UTF-16 literals (u"...") and comments are not texts of
this kind. A literal that is meant to stay UTF-8 (a host text) is marked with
the comment `utf-8 text` on its line.

Exits 1 and names each offending line when it finds one."""
import re
import sys
from pathlib import Path

TOKEN = re.compile(
    r'//[^\n]*'                                   # line comment
    r'|/\*.*?\*/'                                 # block comment
    r'|(?P<prefix>u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"(?P<rawsuffix>\w*)'
    r'|(?P<sprefix>u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)"(?P<suffix>\w*)'
    r"|'(?:[^'\\\n]|\\.)*'"                       # character literal
    r'|(?P<other>\S)',
    re.S)


def literal_runs(text):
    """Yields (line, has_non_ascii, covered) for each run of adjacent literals."""
    run = None
    for m in TOKEN.finditer(text):
        is_literal = m.group('body') is not None or m.group('delim') is not None
        if is_literal:
            prefix = m.group('sprefix') or m.group('prefix') or ''
            suffix = m.group('suffix') or m.group('rawsuffix') or ''
            content = m.group(0)
            line = text.count('\n', 0, m.start()) + 1
            if run is None:
                run = {'line': line, 'non_ascii': False, 'covered': False}
            if any(ord(c) > 127 for c in content):
                run['non_ascii'] = True
            if suffix == '_cp' or prefix in ('u', 'U', 'L'):
                run['covered'] = True
            continue
        if m.group(0).startswith('//') or m.group(0).startswith('/*'):
            continue  # comments between adjacent literals keep the run
        if run is not None:
            yield run['line'], run['non_ascii'], run['covered']
            run = None
    if run is not None:
        yield run['line'], run['non_ascii'], run['covered']


def main(folders):
    faults = []
    for folder in folders:
        for path in sorted(Path(folder).rglob('*')):
            if path.suffix not in ('.cpp', '.h', '.hpp', '.cc'):
                continue
            text = path.read_text(encoding='utf-8')
            lines = text.split('\n')
            for line, non_ascii, covered in literal_runs(text):
                if non_ascii and not covered and 'utf-8 text' not in lines[line - 1]:
                    faults.append(f'{path}:{line}: text beyond ASCII without _cp: {lines[line - 1].strip()}')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
