#!/usr/bin/env python3
"""Where a WebAssembly module's bytes go, function by function.

Reads the code section's bodies against the function names of the name
section, so the module must be linked with names: the page's link command
(`ninja -C build-web -t commands web/zebfix_core.js | tail -1`) run again
with `--profiling-funcs -o OUT.js` gives OUT.wasm, the same code with names.

Usage: scripts/wasm-functions.py MODULE.wasm [COUNT]
       scripts/wasm-functions.py BEFORE.wasm AFTER.wasm [COUNT]
The first prints the code and data sizes and the COUNT (default 60) largest
functions; the second the functions that grew or shrank most between two
modules, with their sizes before and after.
"""
import sys


def leb128(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def skip_limits(data, at):
    flags = data[at]
    _, at = leb128(data, at + 1)
    return leb128(data, at)[1] if flags & 1 else at


def function_sizes(path):
    """Body bytes per function name, and the data section's size."""
    data = open(path, 'rb').read()
    at, imported, bodies, names, data_size = 8, 0, [], {}, 0
    while at < len(data):
        section = data[at]
        size, at = leb128(data, at + 1)
        end = at + size
        if section == 2:  # imports: functions among them take the first indices
            count, i = leb128(data, at)
            for _ in range(count):
                for _ in range(2):  # module and field names
                    length, i = leb128(data, i)
                    i += length
                kind = data[i]
                i += 1
                if kind == 0:
                    imported += 1
                    i = leb128(data, i)[1]
                elif kind == 1:
                    i = skip_limits(data, i + 1)
                elif kind == 2:
                    i = skip_limits(data, i)
                elif kind == 3:
                    i += 2
                elif kind == 4:
                    i = leb128(data, i + 1)[1]
        elif section == 10:
            count, i = leb128(data, at)
            for _ in range(count):
                length, i = leb128(data, i)
                bodies.append(length)
                i += length
        elif section == 11:
            data_size = size
        elif section == 0:
            length, i = leb128(data, at)
            if data[i:i + length] == b'name':
                i += length
                while i < end:
                    kind = data[i]
                    sub_size, i = leb128(data, i + 1)
                    sub_end = i + sub_size
                    if kind == 1:
                        count, i = leb128(data, i)
                        for _ in range(count):
                            index, i = leb128(data, i)
                            length, i = leb128(data, i)
                            names[index] = data[i:i + length].decode('utf8', 'replace')
                            i += length
                    i = sub_end
        at = end
    sizes = {}
    for number, length in enumerate(bodies):
        name = names.get(imported + number, f'function {number}')
        sizes[name] = sizes.get(name, 0) + length
    return sizes, data_size


def main(args):
    paths = [a for a in args if a.endswith('.wasm')]
    count = int(next((a for a in args if not a.endswith('.wasm')), 60))
    if len(paths) == 1:
        sizes, data_size = function_sizes(paths[0])
        print(f'code {sum(sizes.values())} bytes in {len(sizes)} functions, data {data_size} bytes')
        for name, size in sorted(sizes.items(), key=lambda item: -item[1])[:count]:
            print(f'{size:8} {name}')
    elif len(paths) == 2:
        (before, data_before), (after, data_after) = map(function_sizes, paths)
        print(f'code {sum(before.values())} -> {sum(after.values())} bytes, '
              f'data {data_before} -> {data_after} bytes')
        changes = [(after.get(n, 0) - before.get(n, 0), n) for n in before.keys() | after.keys()]
        changes = [c for c in changes if c[0]]
        changes.sort(key=lambda c: -abs(c[0]))
        for change, name in changes[:count]:
            print(f'{change:+8} {before.get(name, 0):8} {after.get(name, 0):8} {name}')
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv[1:])
