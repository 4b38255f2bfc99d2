#!/usr/bin/env python3
"""check-layers.py SRC: the layering of the sources under SRC.

- Every file under SRC/<layer> includes only headers of its own layer and of
  the layers below it. The order of the layers is written here and in the
  README's architecture section; tools, tests and benchmarks stand on top of
  all of them.
- Inside a layer that has sub-layers (graphics, controls), a file includes
  only headers of its own sub-layer and of those below it.
- Inside every folder the units (a header with its source file of the same
  name) include one another without a circle.
- A source file declares no function by hand whose definition lives in
  another source file: the declaration belongs in that unit's header, or the
  lower unit takes what it needs through a hook the higher one installs.

Exits 1 and names each fault."""
import re
import sys
from pathlib import Path

# Lowest first.
LAYERS = ['core', 'common', 'classlib', 'odb', 'localisation', 'graphics', 'controls', 'installer']

# The toolkit keeps its base, its controls and its forms in one folder (the
# form layouts and the class registration name them together, and moving
# them would change every include of the programs that use them), so its
# sub-layers are named here by unit. A unit named in neither list is one of
# the controls.
CONTROLS_BASE = {
    'GCColors',          # colour roles and schemes
    'GCApplyColors',     # the registry of colour rules and the pieces rules are made of
    'GCCaption',         # the caption markup
    'GCMessages',        # the toolkit's window messages
    'GCFormResources',   # form layouts read from resources
    'TGCControl',
    'TGCBorderControl',
    'TMouseMoveHelper',
}
CONTROLS_FORMS = {
    'GCCommonForm',      # the toolkit's start: every class registered, forms made and finished
    'TGCForm',           # the window chrome
    'TBF',               # the chrome's shadow window
    'TCF',               # the cover
}

# The one circle the check accepts, by its exact members: the class
# library's window classes need one another by design (a control knows the
# window it sits in and that window its controls; the application owns its
# forms and a closed main form ends it; the hint window reads the
# application's hint settings while the controls' mouse messages drive it).
# A circle with any other members, or this one grown or shrunk, is a fault,
# so that the list is mended when the circle changes.
ACCEPTED_CIRCLES = {
    ('classlib', frozenset({'TApplication', 'TControl', 'TForm', 'THintWindow', 'TWinControl'})),
}

SOURCE_SUFFIXES = ('.cpp', '.h', '.hpp', '.cc', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def sublayer(rel):
    """(rank, name) of a file inside its layer; rel is relative to SRC."""
    parts = rel.parts
    layer = parts[0]
    if layer == 'graphics':
        # The folder's own files (with the compiled AGG stages) below the
        # drawables below the graph control.
        sub = parts[1] if len(parts) > 2 else ''
        if sub == 'drawables':
            return 1, 'graphics/drawables'
        if sub == 'graphcontrol':
            return 2, 'graphics/graphcontrol'
        return 0, 'graphics'
    if layer == 'controls':
        stem = rel.stem
        if stem in CONTROLS_BASE:
            return 0, "the toolkit's base"
        if stem in CONTROLS_FORMS:
            return 2, "the toolkit's forms"
        return 1, "the toolkit's controls"
    return 0, layer


def resolve(root, path, name):
    """The file an include names, relative to root: a path from SRC when it
    starts with a layer, otherwise one beside the including file."""
    first = name.split('/')[0]
    if first in LAYERS:
        return Path(name)
    return (path.parent / name).relative_to(root) if (path.parent / name).exists() else \
        path.parent.relative_to(root) / name


def line_of(text, offset):
    return text.count('\n', 0, offset) + 1


# ---- Namespace-scope statements of a source file.

COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blank(text):
    """Comments, string and character literals and preprocessor lines
    replaced by spaces (newlines kept, so that offsets and lines stay)."""
    def spaces(m):
        s = m.group(0)
        if s.startswith('"'):
            return '""' + re.sub(r'[^\n]', ' ', s[2:])
        return re.sub(r'[^\n]', ' ', s)
    text = COMMENT_OR_LITERAL.sub(spaces, text)
    return re.sub(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.M)


OPENS_SCOPE = re.compile(r'(?:\bnamespace\b[\w:\s]*|\bextern\s*"")\s*$')


def namespace_statements(text):
    """(kind, statement, offset) for every statement at namespace scope:
    kind ';' for a declaration, '{' for what opens a block (a function
    definition, a class). Bodies of functions and classes are skipped."""
    code = blank(text)
    out = []
    stack = []  # True for a namespace (or extern "C") block
    start = 0
    for i, ch in enumerate(code):
        if ch not in ';{}':
            continue
        at_namespace_scope = all(stack)
        if ch == '{':
            head = code[start:i]
            ns = at_namespace_scope and bool(OPENS_SCOPE.search(head))
            if at_namespace_scope and not ns:
                out.append(('{', head, start))
            stack.append(ns)
            start = i + 1
        elif ch == '}':
            if stack:
                stack.pop()
            start = i + 1
        else:
            if at_namespace_scope:
                out.append((';', code[start:i], start))
            start = i + 1
    return out


# A function's name and parameter list at the end of a statement (the
# parameters may hold one level of parentheses: function pointer types).
FUNCTION_TAIL = re.compile(
    r'(?P<name>(?:[A-Za-z_]\w*\s*::\s*)*~?[A-Za-z_]\w*)\s*\((?P<params>[^()]*(?:\([^()]*\)[^()]*)*)\)'
    r'\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>,\s*&]+)?\s*$')
NOT_A_PROTOTYPE = re.compile(r'^\s*(?:static|using|typedef|return|friend|template|class|struct|enum|union|'
                             r'extern\s*"")\b')
# A type and name before the parameters: at least two words, or a word and a
# pointer or reference mark.
RETURN_AND_NAME = re.compile(r'^[\w:<>,\s*&\[\]]*[\w>*&]\s*[*&]?\s*$')


def declared_functions(statement):
    """The name of a free function the statement declares (not defines), or
    None."""
    if '=' in statement.replace('==', '') or NOT_A_PROTOTYPE.match(statement):
        return None
    s = ' '.join(statement.split())
    m = FUNCTION_TAIL.search(s)
    if not m or '::' in m.group('name'):
        return None
    before = s[:m.start()]
    if not before.strip() or not RETURN_AND_NAME.match(before):
        return None
    params = m.group('params').strip()
    # Arguments of a variable's constructor rather than parameters: literals.
    if re.search(r'^\d|[,(]\s*\d|\bnullptr\b|\btrue\b|\bfalse\b|""', params):
        return None
    return m.group('name')


def defined_functions(statement):
    """The unqualified name of a free function whose body the block opens,
    or None."""
    s = ' '.join(statement.split())
    # A constructor's initialiser list does not concern free functions.
    m = FUNCTION_TAIL.search(s)
    if not m or '::' in m.group('name'):
        return None
    before = s[:m.start()]
    if not before.strip() or not RETURN_AND_NAME.match(before) or NOT_A_PROTOTYPE.match(s):
        return None
    return m.group('name')


# ---- The checks.

def find_cycles(graph):
    """The strongly connected components with more than one member
    (Tarjan's algorithm, without recursion)."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    result = []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in graph:
                    continue
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1:
                    result.append(sorted(members))
    return sorted(result)


def check(src):
    root = Path(src)
    faults = []
    units = {}  # unit (path without suffix, relative to root) -> units it includes
    sources = {}  # .cpp path -> text
    for path in sorted(root.rglob('*')):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(root)
        layer = rel.parts[0]
        if layer not in LAYERS:
            faults.append(f'{path}: not in a known layer ({", ".join(LAYERS)})')
            continue
        rank = LAYERS.index(layer)
        sub_rank, sub_name = sublayer(rel)
        text = path.read_text(encoding='utf-8')
        if path.suffix in ('.cpp', '.cc'):
            sources[path] = text
        unit = rel.with_suffix('')
        edges = units.setdefault(unit, set())
        for m in INCLUDE.finditer(text):
            name = m.group(1)
            target = resolve(root, path, name)
            target_layer = target.parts[0] if target.parts else ''
            if target_layer not in LAYERS:
                continue
            line = line_of(text, m.start(1))
            if LAYERS.index(target_layer) > rank:
                faults.append(f'{path}:{line}: {layer} includes "{name}" of the higher layer {target_layer}')
                continue
            if target_layer == layer:
                target_rank, target_name = sublayer(target)
                if target_rank > sub_rank:
                    faults.append(f'{path}:{line}: {sub_name} includes "{name}" of the higher sub-layer {target_name}')
                if target.parent == rel.parent:
                    other = target.with_suffix('')
                    if other != unit:
                        edges.add(other)
    # Circles among the units of one folder.
    folders = {}
    for unit, edges in units.items():
        folders.setdefault(unit.parent, {})[unit] = {e for e in edges if e.parent == unit.parent}
    for folder in sorted(folders):
        for cycle in find_cycles(folders[folder]):
            if (folder.as_posix(), frozenset(u.name for u in cycle)) in ACCEPTED_CIRCLES:
                continue
            names = ', '.join(u.name for u in cycle)
            faults.append(f'{root / folder}: the units {names} include one another in a circle')
    # Functions declared by hand whose definition is in another source file.
    defined = {}  # name -> source files that define a free function of that name
    declared = []  # (path, name, line)
    for path, text in sources.items():
        for kind, statement, offset in namespace_statements(text):
            if kind == '{':
                name = defined_functions(statement)
                if name:
                    defined.setdefault(name, set()).add(path)
            else:
                name = declared_functions(statement)
                if name:
                    declared.append((path, name, line_of(text, offset + len(statement) - len(statement.lstrip()))))
    for path, name, line in declared:
        homes = defined.get(name, set())
        if homes and path not in homes:
            where = ', '.join(str(h) for h in sorted(homes))
            faults.append(f'{path}:{line}: declares {name}() by hand; it is defined in {where} '
                          f'(include its header or take it through a hook)')
    return faults


def main(src):
    faults = check(src)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else 'src'))
