#!/usr/bin/env python3
"""check-layers.py SRC: every file under SRC/<layer> includes only headers of
its own layer and of the layers below it. The order of the layers is written
here and in the README's architecture section; tools, tests and benchmarks
stand on top of all of them.

Exits 1 and names each include that reaches up."""
import re
import sys
from pathlib import Path

# Lowest first.
LAYERS = ['core', 'common', 'classlib', 'odb', 'localisation', 'graphics', 'controls', 'installer']
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main(src):
    root = Path(src)
    faults = []
    for path in sorted(root.rglob('*')):
        if path.suffix not in ('.cpp', '.h', '.hpp', '.cc', '.inc'):
            continue
        layer = path.relative_to(root).parts[0]
        if layer not in LAYERS:
            faults.append(f'{path}: not in a known layer ({", ".join(LAYERS)})')
            continue
        rank = LAYERS.index(layer)
        text = path.read_text(encoding='utf-8')
        for m in INCLUDE.finditer(text):
            target = m.group(1).split('/')[0]
            if target in LAYERS and LAYERS.index(target) > rank:
                line = text.count('\n', 0, m.start(1)) + 1
                faults.append(f'{path}:{line}: {layer} includes "{m.group(1)}" of the higher layer {target}')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else 'src'))
