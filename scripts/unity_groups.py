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
    scripts/unity_groups.py build/test --check    # exit 1 when the written groups are stale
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


def main():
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
    with ProcessPoolExecutor(max_workers=int(os.environ.get('TF_UNITY_JOBS', os.cpu_count()))) as pool:
        results += list(pool.map(own_names, [j[0] for j in todo], [j[1] for j in todo]))
    for source, data, lonely in results:
        cache[source] = {'stamp': stamp(source, data[3] if data else []), 'data': data, 'lonely': lonely}
    with open(cache_path, 'w') as f:
        json.dump(cache, f)
    info = {}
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

    def reaches(a, b):
        """Whether a declaration of a's could change what b reads."""
        shared = set(info[a][0]) & reads(b, a)
        ua, ub = usings(a), usings(b)
        return any(not (n in ua and ub.get(n) == ua[n]) for n in shared)

    def clash(a, b):
        return info[a][2] != info[b][2] or reaches(a, b) or reaches(b, a)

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
    if check:
        current = open(OUT).read() if os.path.exists(OUT) else ''
        if current != text:
            print('cmake/unity_groups.cmake is stale: run scripts/unity_groups.py', file=sys.stderr)
            return 1
        return 0
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w') as f:
        f.write(text)
    print('%d sources in %d units, %d alone' % (grouped, units, total - grouped))
    return 0


if __name__ == '__main__':
    sys.exit(main())
