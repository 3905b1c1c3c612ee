#!/usr/bin/env python3
"""Applies killed at random moments: the target stays whole, and no temporary file stays for good.

    kill_test.py PROGRAM [--lines N] [--kills K] [--seed S] [--target FILE --preset FILE]

PROGRAM is zanvo-host. A UTF-16 target (N lines, generated; or FILE, with a preset of plain
[Section] and key=value lines that is made into a package for it) gets a package applied with /A,
and the program is killed (SIGKILL) K times: half of the kills at a random moment of a whole
apply, half at a random moment while the apply's temporary file exists. After each kill the target
must hold its old bytes or its new ones exactly. Then one more apply runs to its end, after which no
temporary file may be left beside the target. Prints the figures; exits 1 when a check fails.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TEMPORARY_PREFIX = '.t.ini.zanvo-'


def winpath(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def generated_target(lines):
    """A UTF-16LE target with a mark, CRLF lines and text beyond ASCII; its preset changes keys
    spread over the file and adds a section."""
    out, preset, n = ['; made by kill_test.py\r\n'], [], 0
    section = 0
    while n < lines:
        out.append('\r\n[S%d]\r\n' % section)
        for k in range(20):
            out.append('k%d=value %d \u00e9\u20ac\U0001F600 %s\r\n' % (k, section * 20 + k, 'x' * (k % 7)))
        if section % 50 == 0:
            preset.append('[S%d]\r\nk3=changed\r\nadded=1\r\n' % section)
        n += 21
        section += 1
    preset.append('[New]\r\nk=1\r\n')
    return '\ufeff'.encode('utf-16-le') + ''.join(out).encode('utf-16-le'), ''.join(preset)


def package_for(preset_text, target):
    """Every [Section] becomes [im|TARGET|Section]."""
    lines = []
    for line in preset_text.replace('\r\n', '\n').split('\n'):
        if line.startswith('[') and line.rstrip().endswith(']'):
            line = '[im|%s|%s]' % (winpath(target), line.strip()[1:-1])
        lines.append(line)
    return '\r\n'.join(lines)


def litter(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(TEMPORARY_PREFIX))


def run(program, folder, kills, seed):
    """Returns (failures, figures)."""
    target = os.path.join(folder, 't.ini')
    command = [program, '/A', winpath(os.path.join(folder, 'P.znv'))]
    env = dict(os.environ, LC_ALL='C.UTF-8')
    with open(target, 'rb') as f:
        old = f.read()

    def apply_whole():
        """Runs an apply to its end; returns its exit code, how long it took and how long its
        temporary file existed."""
        started = time.monotonic()
        p = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL)
        seen, appeared, window = set(litter(folder)), None, 0.0
        while p.poll() is None:
            made = set(litter(folder)) - seen
            if made and appeared is None:
                appeared = time.monotonic()
            elif not made and appeared is not None and not window:
                window = time.monotonic() - appeared
            time.sleep(0.0002)
        return p.wait(), time.monotonic() - started, window

    code, took, window = apply_whole()
    with open(target, 'rb') as f:
        new = f.read()
    failures = []
    if code != 0 or new == old:
        return ['a complete apply did not change the target (exit %d)' % code], {}

    rnd = random.Random(seed)
    done = intact = left_by_kills = 0

    def kill_once(while_writing):
        """Kills an apply of the old bytes and checks that the target came out whole."""
        nonlocal done, intact, left_by_kills
        with open(target, 'wb') as f:
            f.write(old)
        before = set(litter(folder))
        p = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL)
        if while_writing:
            # A random moment of the time the temporary file existed in a whole apply, once it appears.
            while p.poll() is None and not set(litter(folder)) - before:
                time.sleep(0.0002)
            time.sleep(rnd.uniform(0, window))
        else:
            time.sleep(rnd.uniform(0, took))
        p.send_signal(signal.SIGKILL)
        p.wait()
        done += 1
        left_by_kills += len(set(litter(folder)) - before)
        with open(target, 'rb') as f:
            if f.read() in (old, new):
                intact += 1
            else:
                failures.append('kill %d left the target torn' % done)

    for kill in range(kills):
        kill_once(kill % 2 == 1)
    # A save that ends removes what the killed ones left, so the last apply must find some to remove.
    while not litter(folder) and done < kills + 50:
        kill_once(True)
    if not litter(folder):
        failures.append('no kill left a temporary file behind')
    left = litter(folder)
    left_bytes = sum(os.path.getsize(os.path.join(folder, n)) for n in left)

    with open(target, 'wb') as f:
        f.write(old)
    code, last, _ = apply_whole()
    with open(target, 'rb') as f:
        if code != 0 or f.read() != new:
            failures.append('the last apply did not write the new bytes (exit %d)' % code)
    after = litter(folder)
    if after:
        failures.append('temporary files left after a complete apply: %s' % ', '.join(after))
    return failures, {'kills': done, 'intact': intact, 'left by kills': left_by_kills,
                      'litter before the last apply': len(left),
                      'its bytes': left_bytes, 'litter after': len(after),
                      'target bytes': len(old), 'apply s': round(took, 3), 'temporary file s': round(window, 3),
                      'last apply s': round(last, 3)}


def check(program, lines=20000, kills=30, seed=1, target=None, preset=None):
    folder = tempfile.mkdtemp(prefix='zanvo-kill-')
    placed = os.path.join(folder, 't.ini')
    try:
        if target:
            shutil.copy(target, placed)
            with open(preset, encoding='utf-8') as f:
                package = package_for(f.read(), placed)
        else:
            data, text = generated_target(lines)
            with open(placed, 'wb') as f:
                f.write(data)
            package = package_for(text, placed)
        with open(os.path.join(folder, 'P.znv'), 'w', encoding='utf-8', newline='') as f:
            f.write(package)
        return run(os.path.abspath(program), folder, kills, seed)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('program')
    parser.add_argument('--lines', type=int, default=20000)
    parser.add_argument('--kills', type=int, default=30)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--target')
    parser.add_argument('--preset')
    args = parser.parse_args()
    failures, figures = check(args.program, args.lines, args.kills, args.seed, args.target, args.preset)
    print(', '.join('%s %s' % item for item in figures.items()))
    for failure in failures:
        print('FAIL', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
