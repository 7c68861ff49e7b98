#!/usr/bin/python3
"""Groups the libraries' and the test programs' sources into unity units that cannot change one
another's meaning.

A unity unit compiles several sources as one, so every name a source declares for itself (its
anonymous namespace, its static functions and variables, its own types, aliases, using-directives
and macros) becomes visible to the sources after it. Most clashes are errors the compiler reports;
the dangerous ones are silent: another file's helper joining an overload set, or hiding a name a
later file found elsewhere. So two sources share a unit only when neither reads any name the other
declares for itself (in its own code, or in a project header it includes and the other does not:
a header both include is read before either one's declarations), neither changes the compiler's
state with a pragma or with a macro its headers read, and both carry the same using-directives.
Names reached as members (after . or ->) and names in comments and strings do not count.

The declarations are read with libclang (Debian: python3-clang-14) from the compile commands of a
configured build folder. The result is cmake/unity_groups.cmake; a source it does not name
is compiled alone, so a new file is safe until the groups are made again:

    scripts/unity_groups.py build/test            # writes the groups
    scripts/unity_groups.py build/test --check    # exit 1 when a written unit is no longer safe

The check (test.sh runs it) reads the units as written and fails when one of them names a source
that is no longer there, names a source twice, or holds two sources that now clash (or one that
must now be compiled alone: a pragma, a macro a header reads, a source libclang cannot read). A
source no unit names is compiled alone, which is always safe: new sources and test files do not
fail it, and it says how many there are. Making the groups again puts them in units.
"""
import glob
import json
import os
import re
import sys
from concurrent.futures import ProcessPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'cmake', 'unity_groups.cmake')
TARGETS = ('tfcore', 'tfgui')
# Sources a unit at the most: the libraries' units stay small enough to share two cores evenly;
# a test program's sources read the same support and fixtures, so its units take more.
GROUP_SIZE = 8
TEST_GROUP_SIZE = int(os.environ.get('TF_UNITY_TEST_GROUP', 24))
IDENT = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')
# Comments, string and character literals (raw strings too), blanked before names are read.
CODE_NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# A name, but for one reached as a member (after . or ->).
READ_NAME = re.compile(r'(?<![.\w])(?<!->)(?<!\.\s)(?<!->\s)([A-Za-z_][A-Za-z0-9_]*)')

# Declarations at namespace scope that bring a name in.
NAMED_KINDS = None


def parse_args(command, source):
    """The compile command's flags that matter to parsing, for clang."""
    import shlex
    words = shlex.split(command)
    args = []
    i = 1
    while i < len(words):
        w = words[i]
        if w in ('-o', '-c'):
            i += 2
            continue
        if w == '-include':
            # The precompiled header's text (the standard headers it names), not gcc's .gch.
            pch = words[i + 1]
            with open(pch) as f:
                for line in f:
                    m = re.match(r'#include\s+(<[^>]+>|"[^"]+")', line)
                    if m:
                        args += ['-include', m.group(1)[1:-1]]
            i += 2
            continue
        if w.startswith('-fsanitize') or w.startswith('-W') or w.startswith('-g') or w == source or \
                w.endswith('.cxx'):
            i += 1
            continue
        if w.startswith('-I') or w.startswith('-D') or w.startswith('-std') or w == '-isystem':
            args.append(w)
            if w == '-isystem':
                args.append(words[i + 1])
                i += 1
        i += 1
    return args + ['-Wno-everything']


def own_names(source, args):
    """What one source declares for itself, the names it reads, and how it changes the compiler."""
    import clang.cindex as ci
    K = ci.CursorKind
    named = {K.FUNCTION_DECL, K.VAR_DECL, K.STRUCT_DECL, K.CLASS_DECL, K.UNION_DECL, K.ENUM_DECL,
             K.TYPEDEF_DECL, K.TYPE_ALIAS_DECL, K.TYPE_ALIAS_TEMPLATE_DECL, K.FUNCTION_TEMPLATE,
             K.CLASS_TEMPLATE, K.NAMESPACE_ALIAS, K.USING_DECLARATION, K.CONCEPT_DECL
             if hasattr(K, 'CONCEPT_DECL') else K.VAR_DECL}
    index = ci.Index.create()
    tu = index.parse(source, args=args,
                     options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD
                     | ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES)
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        return source, None, 'parse: %s' % errors[0].spelling
    defs = set()
    directives = set()
    lonely = None

    def in_main(c):
        return c.location.file is not None and c.location.file.name == source

    def first_declared_here(c):
        canon = c.canonical
        return canon.location.file is not None and canon.location.file.name == source

    def walk(parent):
        for c in parent.get_children():
            if not in_main(c):
                continue
            if c.kind == K.NAMESPACE:
                if c.spelling and first_declared_here(c):
                    defs.add(c.spelling)
                walk(c)
            elif c.kind == K.LINKAGE_SPEC:
                walk(c)
            elif c.kind == K.USING_DIRECTIVE:
                directives.add(' '.join(t.spelling for t in c.get_tokens()))
            elif c.kind == K.ENUM_DECL:
                if c.spelling and first_declared_here(c):
                    defs.add(c.spelling)
                if not c.is_scoped_enum():
                    for e in c.get_children():
                        defs.add(e.spelling)
            elif c.kind in named:
                # A definition of something a header declared brings no new name.
                if c.spelling and first_declared_here(c) and c.semantic_parent == c.lexical_parent:
                    defs.add(c.spelling)
                    if c.kind in (K.STRUCT_DECL, K.CLASS_DECL, K.UNION_DECL):
                        # Unscoped enumerators of a file-local class are reached by its name only.
                        pass

    walk(tu.cursor)
    for c in tu.cursor.get_children():
        if c.kind == K.MACRO_DEFINITION and in_main(c):
            defs.add(c.spelling)
    text = open(source, encoding='utf-8').read()
    for line in text.splitlines():
        s = line.strip()
        if s.startswith('#pragma') and not s.startswith('#pragma once') and \
                not s.startswith('#pragma GCC diagnostic'):
            lonely = 'pragma: ' + s
    # The names it reads: its own text, and the project headers it includes by name (a header is
    # read where it is first included: one that the other source of a pair includes too is read
    # before either source's own declarations, whichever comes first in the unit).
    reads = set(IDENT.findall(text))
    roots = (os.path.join(ROOT, 'src') + os.sep, os.path.join(ROOT, 'tests') + os.sep)
    headers = sorted({inc.include.name for inc in tu.get_includes() if inc.include.name.startswith(roots)})
    return source, (sorted(defs), sorted(reads), sorted(directives), headers), lonely


UNIT_LINE = re.compile(r'^set_source_files_properties\((.*) PROPERTIES UNITY_GROUP (\S+)\)\s*$')


def read_units():
    """The units cmake/unity_groups.cmake names: (unit, [absolute paths]) in its order."""
    units = []
    if not os.path.exists(OUT):
        return units
    with open(OUT, encoding='utf-8') as f:
        for line in f:
            m = UNIT_LINE.match(line)
            if m:
                paths = [os.path.join(ROOT, w[len('${CMAKE_SOURCE_DIR}/'):]) if w.startswith('${CMAKE_SOURCE_DIR}/')
                         else w for w in m.group(1).split()]
                units.append((m.group(2), paths))
    return units


def check_units(written, by_target, info, alone, reached):
    """Exit status of the check: 1 when a written unit is no longer safe to compile as one."""
    problems = []
    seen = {}
    for unit, paths in written:
        present = []
        for path in paths:
            rel = os.path.relpath(path, ROOT)
            if path in seen:
                problems.append('%s and %s both name %s' % (seen[path], unit, rel))
            seen[path] = unit
            if not os.path.exists(path):
                problems.append('%s names %s, which is no longer there' % (unit, rel))
            elif path in alone:
                problems.append('%s holds %s, which must be compiled alone now (%s)' % (unit, rel, alone[path]))
            elif path in info:
                present.append(path)
            else:
                problems.append('%s names %s, which no target compiles' % (unit, rel))
        for i, a in enumerate(present):
            for b in present[i + 1:]:
                if info[a][2] != info[b][2]:
                    problems.append('%s: %s and %s carry different using-directives' %
                                    (unit, os.path.relpath(a, ROOT), os.path.relpath(b, ROOT)))
                    continue
                for x, y in ((a, b), (b, a)):
                    names = reached(x, y)
                    if names:
                        problems.append('%s: %s declares %s, which %s reads' %
                                        (unit, os.path.relpath(x, ROOT), ', '.join(names[:5]),
                                         os.path.relpath(y, ROOT)))
    single = sorted(os.path.relpath(p, ROOT) for paths in by_target.values() for p in paths if p not in seen)
    for problem in problems:
        print('cmake/unity_groups.cmake: ' + problem, file=sys.stderr)
    if problems:
        print('cmake/unity_groups.cmake: these units would compile clashing sources together; make them '
              'again with scripts/unity_groups.py BUILD_FOLDER', file=sys.stderr)
        return 1
    print('unity units: %d units checked; %d sources no unit names are compiled alone%s' %
          (len(written), len(single), ' (scripts/unity_groups.py BUILD_FOLDER groups them)' if single else ''))
    return 0


# The quick check: the same rule, read from the text alone (no libclang, no build folder), so that
# test.sh can run it in a second or two. It reads what each source declares for itself at
# namespace scope: its anonymous namespaces, its static and const declarations, the functions and
# types no project header it includes names, its macros and using-directives. It can miss what only
# a full parse shows (a name brought in by a macro); making the units again reads with libclang.
CPP_KEYWORDS = set("""alignas alignof asm auto bool break case catch char char8_t char16_t char32_t class
concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default
delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline int long
mutable namespace new noexcept nullptr operator private protected public register reinterpret_cast requires
return short signed sizeof static static_assert static_cast struct switch template this thread_local throw true
try typedef typeid typename union unsigned using virtual void volatile wchar_t while final override""".split())
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
DIRECTIVE_LINE = re.compile(r'^\s*#(?:[^\n]*\\\n)*[^\n]*', re.M)


class QuickReader:
    def __init__(self, root):
        self.root = root
        self.texts = {}
        self.includes = {}
        self.names = {}

    def text(self, path):
        if path not in self.texts:
            try:
                with open(path, encoding='utf-8') as f:
                    self.texts[path] = f.read()
            except (OSError, UnicodeDecodeError):
                self.texts[path] = ''
        return self.texts[path]

    def project_headers(self, path):
        """The project headers a file includes, and those they include (found under src/ and tests/)."""
        if path in self.includes:
            return self.includes[path]
        self.includes[path] = set()
        found = set()
        for name in INCLUDE_LINE.findall(self.text(path)):
            for base in (os.path.dirname(path), os.path.join(self.root, 'src'), os.path.join(self.root, 'tests')):
                candidate = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    found.add(candidate)
                    found |= self.project_headers(candidate)
                    break
        self.includes[path] = found
        return found

    def code(self, path):
        """The file without comments, literals and preprocessor lines."""
        return DIRECTIVE_LINE.sub(' ', CODE_NOISE.sub(' ', self.text(path)))

    def read_names(self, path):
        if path not in self.names:
            self.names[path] = {m.group(1) for m in READ_NAME.finditer(self.code(path))}
        return self.names[path]


def skip_block(code, i):
    """The index after the brace that closes the one at i."""
    depth = 0
    while i < len(code):
        c = code[i]
        if c == '{':
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def strip_template_heads(chunk):
    chunk = chunk.strip()
    while True:
        chunk = re.sub(r'^\[\[.*?\]\]\s*', '', chunk, flags=re.S)
        m = re.match(r'template\s*<', chunk)
        if not m:
            return chunk
        depth, i = 0, m.end() - 1
        while i < len(chunk):
            if chunk[i] == '<':
                depth += 1
            elif chunk[i] == '>':
                depth -= 1
                if depth == 0:
                    break
            i += 1
        chunk = chunk[i + 1:].strip()


def declared(chunk):
    """(name, kind) a namespace-scope declaration brings in; kind: type, function, variable, alias,
    directive (the name is the directive's text), or None."""
    chunk = strip_template_heads(chunk)
    chunk = re.sub(r'\s+', ' ', chunk).strip()
    if not chunk or chunk.startswith(('static_assert', 'extern template', 'template ', 'friend ')):
        return None, None
    m = re.match(r'using namespace ([\w:]+)', chunk)
    if m:
        return 'using namespace ' + m.group(1), 'directive'
    m = re.match(r'(?:using|namespace) (\w+) ?=', chunk)
    if m:
        return m.group(1), 'alias'
    if chunk.startswith('using '):
        return None, None  # a using-declaration
    if chunk.startswith('typedef '):
        names = re.findall(r'\w+', re.sub(r'\(.*\)$|\[.*\]$', '', chunk))
        return (names[-1], 'alias') if names else (None, None)
    if re.fullmatch(r'(?:typedef )?enum(?: ?: ?[\w:]+)?', chunk):
        return None, 'enumerators'  # an enumeration without a name: its enumerators
    m = re.match(r'(?:(?:inline|static|constexpr|const|export) )*(?:struct|class|union|enum(?: class| struct)?)'
                 r'(?: alignas ?\(.*?\))?(?: \[\[.*?\]\])? (\w+)(?: final)?(?: ?:.*)?$', chunk)
    if m:
        return m.group(1), 'type'
    # A function or a variable: the name before the first parenthesis, "=", "[" or brace of the
    # declaration's own level.
    depth = 0
    cut = len(chunk)
    for i, c in enumerate(chunk):
        if c == '<':
            depth += 1
        elif c == '>' and depth > 0:
            depth -= 1
        elif depth == 0 and c in '(=[':
            cut = i
            break
    head = chunk[:cut].rstrip()
    m = re.search(r'(::\s*)?(~?\w+)$', head)
    if not m or m.group(1) or 'operator' in head.split() or head.endswith('operator'):
        return None, None
    name = m.group(2)
    if name in CPP_KEYWORDS or not re.match(r'[A-Za-z_]', name) or head == name:
        return None, None
    kind = 'function' if cut < len(chunk) and chunk[cut] == '(' and '=' not in chunk[:cut] else 'variable'
    return name, kind


def enumerators(body):
    names = []
    for item in body.strip().strip('{}').split(','):
        m = re.match(r'\s*(\w+)', item)
        if m:
            names.append(m.group(1))
    return names


def quick_own_names(reader, path):
    """What a source declares for itself at namespace scope, its using-directives, and why it must
    be compiled alone (None when it need not)."""
    code = reader.code(path)
    header_names = set()
    for h in reader.project_headers(path):
        header_names |= reader.read_names(h)
    own, directives = set(), set()
    stack = []  # 'ns' or 'anon' for each namespace block open

    def note(chunk, anonymous, body=None):
        name, kind = declared(chunk)
        if kind == 'directive':
            directives.add(name)
            return
        if kind == 'enumerators':
            if body is not None:
                own.update(n for n in enumerators(body) if anonymous or n not in header_names)
            return
        if name is None:
            return
        # Outside an anonymous namespace a name counts as the source's own when no header it
        # includes names it (a definition of what a header declares brings no new name).
        if anonymous or name not in header_names:
            own.add(name)
            if kind == 'type' and body is not None and re.match(r'\s*(?:[\w\s]+ )?enum (?!class|struct)', ' ' + chunk):
                own.update(enumerators(body))

    i, start = 0, 0
    while i < len(code):
        c = code[i]
        if c == '{':
            chunk = code[start:i]
            flat = re.sub(r'\s+', ' ', chunk).strip()
            if re.fullmatch(r'(?:inline )?namespace', flat):
                stack.append('anon')
                i += 1
            elif re.fullmatch(r'(?:inline )?namespace [\w:]+|extern(?: "C")?', flat):
                stack.append('ns')
                i += 1
            else:
                end = skip_block(code, i)
                note(chunk, 'anon' in stack, code[i:end])
                i = end
                # A type's or a variable's declaration goes on to its ";"; a function's ends here.
                j = i
                while j < len(code) and code[j].isspace():
                    j += 1
                if j < len(code) and code[j] == ';':
                    i = j + 1
            start = i
            continue
        if c == ';':
            note(code[start:i], 'anon' in stack)
            start = i + 1
        elif c == '}':
            if stack:
                stack.pop()
            start = i + 1
        i += 1
    macros = set(re.findall(r'^\s*#\s*define\s+([A-Za-z_]\w*)', reader.text(path), re.M))
    own |= macros
    lonely = None
    for line in reader.text(path).splitlines():
        t = line.strip()
        if t.startswith('#pragma') and not t.startswith(('#pragma once', '#pragma GCC diagnostic')):
            lonely = 'pragma: ' + t
    if not macros.isdisjoint(header_names):
        lonely = 'a macro a header reads'
    return own, directives, lonely


def quick_check(root=None, units_path=None):
    """Exit status of the quick check of the written units (see quick_own_names)."""
    root = root or ROOT
    units_path = units_path or os.path.join(root, 'cmake', 'unity_groups.cmake')
    units = []
    if os.path.exists(units_path):
        with open(units_path, encoding='utf-8') as f:
            for line in f:
                m = UNIT_LINE.match(line)
                if m:
                    units.append((m.group(2), [os.path.join(root, w[len('${CMAKE_SOURCE_DIR}/'):])
                                               if w.startswith('${CMAKE_SOURCE_DIR}/') else w
                                               for w in m.group(1).split()]))
    reader = QuickReader(root)
    problems = []
    seen = {}
    info = {}

    def rel(p):
        return os.path.relpath(p, root)

    def usings(path):
        return {m.group(2): m.group(0) for m in re.finditer(
            r'^using\s+((?:[A-Za-z_][A-Za-z0-9_]*)?(?:::[A-Za-z_][A-Za-z0-9_]*)*)::([A-Za-z_][A-Za-z0-9_]*)\s*;',
            reader.text(path), re.M)}

    def reads(a, b):
        names = set(reader.read_names(a))
        for h in reader.project_headers(a) - reader.project_headers(b):
            names |= reader.read_names(h)
        return names

    for unit, paths in units:
        present = []
        for path in paths:
            if path in seen:
                problems.append('%s and %s both name %s' % (seen[path], unit, rel(path)))
            seen[path] = unit
            if not os.path.isfile(path):
                problems.append('%s names %s, which is no longer there' % (unit, rel(path)))
                continue
            own, directives, lonely = quick_own_names(reader, path)
            if lonely:
                problems.append('%s holds %s, which must be compiled alone (%s)' % (unit, rel(path), lonely))
                continue
            info[path] = (own, directives)
            present.append(path)
        for n, a in enumerate(present):
            for b in present[n + 1:]:
                if info[a][1] != info[b][1]:
                    problems.append('%s: %s and %s carry different using-directives' % (unit, rel(a), rel(b)))
                    continue
                for x, y in ((a, b), (b, a)):
                    ux, uy = usings(x), usings(y)
                    shared = sorted(name for name in info[x][0] & reads(y, x)
                                    if not (name in ux and uy.get(name) == ux[name]))
                    if shared:
                        problems.append('%s: %s declares %s, which %s reads' %
                                        (unit, rel(x), ', '.join(shared[:5]), rel(y)))
    for problem in problems:
        print('cmake/unity_groups.cmake: ' + problem, file=sys.stderr)
    if problems:
        print('cmake/unity_groups.cmake: a unit would compile clashing sources together, or names one that is '
              'gone; make the units again: scripts/unity_groups.py BUILD_FOLDER (python3-clang-14)',
              file=sys.stderr)
        return 1
    print('unity units: %d units, %d sources checked; a source no unit names is compiled alone' %
          (len(units), len(seen)))
    return 0


def main():
    if '--quick-check' in sys.argv:
        return quick_check()
    build = sys.argv[1]
    check = '--check' in sys.argv
    commands = json.load(open(os.path.join(build, 'compile_commands.json')))
    by_target = {}
    jobs = []
    target_commands = {}
    for c in sorted(commands, key=lambda c: c['file']):
        output = c.get('output', c['command'])
        m = re.search(r'/(tests_[a-z_]+|tfcore|tfgui)\.dir/', output)
        if m and 'TF_HOME_PAGE_URL=' not in c['command']:
            target_commands.setdefault(m.group(1), c)
    # The libraries' sources: src/<folder>/ (and the folders inside it) for tfcore, the qt/
    # folders for tfgui, but the program's main(); a source with definitions of its own (the web
    # pages') is compiled alone. Every source of a target is compiled with one command.
    for path in sorted(glob.glob(os.path.join(ROOT, 'src', '**', '*.cpp'), recursive=True)):
        rel = os.path.relpath(path, ROOT)
        if rel in ('src/app/qt/Main.cpp', 'src/program/ShellCalls.cpp'):
            continue
        target = 'tfgui' if '/qt/' in rel else 'tfcore'
        by_target.setdefault(target, []).append(path)
        c = target_commands[target]
        jobs.append((path, parse_args(c['command'], c['file'])))
    test_commands = {t: c for t, c in target_commands.items() if t.startswith('tests_')}
    # A test program's sources are its folder's (tests_toolwindow_qt: tests/toolwindow/qt/), all
    # compiled with one command.
    for target in sorted(test_commands):
        c = test_commands[target]
        folder = os.path.join(ROOT, 'tests', *target[len('tests_'):].split('_'))
        sources = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith('.cpp'))
        by_target[target] = sources
        for source in sources:
            jobs.append((source, parse_args(c['command'], c['file'])))
    written = read_units() if check else None
    if check:
        # Only the sources the units name need reading.
        named = {path for _, paths in written for path in paths}
        jobs = [j for j in jobs if j[0] in named]
    # What each source declares is kept in the build folder, by the source's and its headers'
    # times, so that making the groups again parses only what changed.
    cache_path = os.path.join(build, 'unity_groups_cache.json')
    try:
        cache = json.load(open(cache_path))
    except (OSError, ValueError):
        cache = {}

    def stamp(source, headers):
        return [os.path.getmtime(p) if os.path.exists(p) else 0 for p in [source] + headers]

    results = []
    todo = []
    for source, args in jobs:
        kept = cache.get(source)
        if kept and kept['stamp'] == stamp(source, kept['data'][3] if kept['data'] else []):
            results.append((source, kept['data'], kept['lonely']))
        else:
            todo.append((source, args))
    with ProcessPoolExecutor(max_workers=int(os.environ.get('TF_UNITY_JOBS', len(os.sched_getaffinity(0))))) as pool:
        results += list(pool.map(own_names, [j[0] for j in todo], [j[1] for j in todo]))
    for source, data, lonely in results:
        cache[source] = {'stamp': stamp(source, data[3] if data else []), 'data': data, 'lonely': lonely}
    with open(cache_path, 'w') as f:
        json.dump(cache, f)
    info = {}
    alone = {}
    header_names = {}

    def names_of(path):
        """The names a file's code reads: its identifiers outside comments and strings, but for
        members reached by . or -> (a file-local declaration is never found that way)."""
        if path not in header_names:
            with open(path, encoding='utf-8') as f:
                code = CODE_NOISE.sub(' ', f.read())
            header_names[path] = {m.group(1) for m in READ_NAME.finditer(code)}
        return header_names[path]

    macro = re.compile(r'^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)', re.M)
    for source, data, lonely in results:
        if data is not None and not lonely:
            # A macro the source defines before including a header that reads it would make the
            # header read differently for the other sources of a unit: such a source is alone.
            macros = set(macro.findall(open(source, encoding='utf-8').read()))
            for h in data[3]:
                if not macros.isdisjoint(names_of(h)):
                    lonely = 'a macro a header reads'
        if data is None or lonely:
            alone[source] = lonely
            if not check:
                print('alone: %s (%s)' % (os.path.relpath(source, ROOT), lonely), file=sys.stderr)
            continue
        info[source] = data

    def reads(a, b):
        """The names a reads that b's declarations could reach: a's own, and those of the headers a
        includes and b does not."""
        names = set(names_of(a))
        for h in set(info[a][3]) - set(info[b][3]):
            names |= names_of(h)
        return names

    # Names a source brings in by a using-declaration (using test::PaperTestScope;): two sources
    # that bring a name in by the same declaration only declare one thing twice.
    using_lines = {}

    def usings(a):
        if a not in using_lines:
            text = open(a, encoding='utf-8').read()
            using_lines[a] = {m.group(2): m.group(0) for m in
                              re.finditer(r'^using\s+((?:[A-Za-z_][A-Za-z0-9_]*)?(?:::[A-Za-z_][A-Za-z0-9_]*)*)'
                                          r'::([A-Za-z_][A-Za-z0-9_]*)\s*;', text, re.M)}
        return using_lines[a]

    def reached(a, b):
        """The names b reads that a declaration of a's could change."""
        shared = set(info[a][0]) & reads(b, a)
        ua, ub = usings(a), usings(b)
        return sorted(n for n in shared if not (n in ua and ub.get(n) == ua[n]))

    def reaches(a, b):
        """Whether a declaration of a's could change what b reads."""
        return bool(reached(a, b))

    def clash(a, b):
        return info[a][2] != info[b][2] or reaches(a, b) or reaches(b, a)

    if check:
        return check_units(written, by_target, info, alone, reached)

    lines = ['# Made by scripts/unity_groups.py: the libraries\' sources compiled together, a unit each.',
             '# Sources in one unit declare no name another of them reads. Make it again after adding',
             '# a source or a file-local name; a source not named here is compiled alone.']
    total = grouped = units = 0
    for target in list(TARGETS) + sorted(t for t in by_target if t.startswith('tests_')):
        sources = by_target.get(target, [])
        total += len(sources)
        # Sources of one folder together (they read the same headers), greedily.
        limit = TEST_GROUP_SIZE if target.startswith('tests_') else GROUP_SIZE
        by_folder = {}
        for s in sources:
            if s in info:
                by_folder.setdefault(os.path.dirname(s), []).append(s)
        groups = []
        for folder in sorted(by_folder):
            open_groups = []
            for s in by_folder[folder]:
                for g in open_groups:
                    if len(g) < limit and not any(clash(s, t) for t in g):
                        g.append(s)
                        break
                else:
                    open_groups.append([s])
            groups += [g for g in open_groups if len(g) > 1]
        for i, g in enumerate(groups):
            rel = ' '.join('${CMAKE_SOURCE_DIR}/' + os.path.relpath(s, ROOT) for s in g)
            lines.append('set_source_files_properties(%s PROPERTIES UNITY_GROUP %s_%02d)' % (rel, target, i))
        grouped += sum(len(g) for g in groups)
        units += len(groups)
    text = '\n'.join(lines) + '\n'
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w') as f:
        f.write(text)
    print('%d sources in %d units, %d alone' % (grouped, units, total - grouped))
    return 0


if __name__ == '__main__':
    sys.exit(main())
