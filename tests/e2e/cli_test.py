#!/usr/bin/env python3
"""End-to-end tests of the command-line modes, run against a built program.

    cli_test.py host PATH/zanvo-host
    cli_test.py wine PATH/zanvo.exe        (WINEPREFIX and a running wineserver are the caller's)

Each case lays out a fresh tree in a scratch folder (the program copied in, its Config.ini, a
Schemes folder, targets in every encoding), runs the program as a user would, and compares the
files written byte for byte and the /v output line by line. Prints "N passed, M failed".
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import kill_test
from cases import run_cases

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', 'fixtures')

MODE, PROGRAM = sys.argv[1], os.path.abspath(sys.argv[2])


def winpath(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def run(root, args, cwd=None, display=True):
    exe = os.path.join(root, os.path.basename(PROGRAM))
    cmd = (['wine', exe] if MODE == 'wine' else [exe]) + args
    env = dict(os.environ, WINEDEBUG='-all', LC_ALL='C.UTF-8')
    if not display:
        env.pop('DISPLAY', None)
        env.pop('WAYLAND_DISPLAY', None)
    p = subprocess.run(cmd, cwd=cwd or root, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=120)
    return p.returncode, p.stdout.decode('utf-8', 'replace').replace('\r\n', '\n').splitlines()


def tree():
    root = tempfile.mkdtemp(prefix='zanvo-e2e-')
    shutil.copy(PROGRAM, root)
    return root


def write(root, rel, data):
    path = os.path.join(root, *rel.split('/'))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode('utf-8'))
    return path


def read(root, rel):
    with open(os.path.join(root, *rel.split('/')), 'rb') as f:
        return f.read()


def fixture(rel):
    with open(os.path.join(FIXTURES, *rel.split('/')), 'rb') as f:
        return f.read()


CASES = []


def case(fn):
    CASES.append(fn)
    return fn


@case
def package_alone_in_every_encoding():
    """/A applies a package to targets in all six encodings; each comes back in its own."""
    root = tree()
    expected = {'ansi': 'ansi.edited', 'utf8': 'utf8.edited', 'utf16le': 'utf16le.edited',
                'utf16be': 'utf16be.edited', 'utf32le': 'utf16le.edited', 'utf32be': 'utf16le.edited'}
    sections = []
    for enc in expected:
        write(root, 'targets/%s.ini' % enc, fixture('encodings/%s.ini' % enc))
        sections.append('[im|targets\\%s.ini|Colors]\r\nBackground=#FFFFFF\r\n' % enc)
    write(root, 'pkg/Change.znv', '[Configuration]\r\nDefaultDirectory=%s\r\n%s' % (winpath(root), ''.join(sections)))
    code, out = run(root, ['/A', winpath(os.path.join(root, 'pkg', 'Change.znv'))])
    assert code == 0, code
    assert out == [], out
    for enc, exp in expected.items():
        assert read(root, 'targets/%s.ini' % enc) == fixture('encodings/%s.ini' % exp), enc


@case
def verbose_log_of_a_preset_with_every_level():
    """/v /a writes the log of program, category and preset levels to standard output."""
    root = tree()
    write(root, 'Config.ini', '[Configuration]\r\nDefaultDirectory=targets\r\n[PreActions]\r\n#stop|main\r\n'
                              '[PostActions]\r\n#wait|0\r\n')
    write(root, 'Schemes/Config.ini', '[Configuration]\r\nDefaultFile=app.ini\r\n[PreActions]\r\n#stop|category\r\n')
    write(root, 'Schemes/Dark.znv', '[Configuration]\r\nName=Dark\r\n[PostActions]\r\nbogus|x\r\n'
                                    '[im||Colors]\r\nBack=0\r\n; note\r\nFore = 1\r\n[Im|app.ini|Colors]\r\nLink=2\r\n'
                                    '[im]\r\nLayout]Width=80\r\nno-section\r\n')
    write(root, 'targets/app.ini', '; the app\r\n[Colors]\r\nBack=255\r\n')
    code, out = run(root, ['ignored', '/v', '/a', 'Schemes\\Dark.znv', 'Schemes\\Missing.znv'])
    assert code == 1, code  # the missing preset is a failed step
    app = winpath(os.path.join(root, 'targets', 'app.ini'))
    expected = [
        ' > Applying preset "Dark.znv".',
        ' >> [PreActions] (Config.ini):', '[#stop|main]',
        ' >> [PreActions] (Schemes\\Config.ini):', '[#stop|category]',
        ' > Own sections of preset "Dark.znv".',
        '[im||Colors]', '[Im|app.ini|Colors]', '[im|%s|Colors]' % app, '[im]', '>>! ERROR: NO SECTION NAME !<<',
        ' >> [PostActions] (Dark.znv):', '[bogus|x]', '>>! NOT EMPLIMENTED !<<',
        ' >> [PostActions] (Config.ini):', '[#wait|0]',
        ' > Preset "Dark.znv" is applied.',
        '>>! PRESET "%s" NOT FOUND !<<' % winpath(os.path.join(root, 'Schemes', 'Missing.znv')),
    ]
    assert out == expected, '\n'.join(out)
    assert read(root, 'targets/app.ini') == (b'; the app\r\n\r\n[Colors]\r\nBack=0\r\nFore = 1\r\nLink=2\r\n\r\n'
                                             b'[Layout]\r\nWidth=80\r\n\r\n'), read(root, 'targets/app.ini')


@case
def silent_without_verbose_and_options_compared_exactly():
    """Without /v nothing is printed; /C is no option, so x.ZNV starts package mode; y.txt is tried
    (and, missing, fails the run)."""
    root = tree()
    write(root, 'x.ZNV', '[Configuration]\r\nDefaultDirectory=%s\r\n[im|t.ini|S]\r\nk=1\r\n' % winpath(root))
    code, out = run(root, ['/C', 'x.ZNV', 'y.txt'])
    assert code == 1 and out == [], (code, out)
    assert read(root, 't.ini') == b'[S]\r\nk=1\r\n\r\n'
    os.remove(os.path.join(root, 't.ini'))
    code, out = run(root, ['foo', '/A', 'x.ZNV', '/v'])  # /v after the mode is a (missing) preset file
    assert code == 1 and out == [], (code, out)
    assert read(root, 't.ini') == b'[S]\r\nk=1\r\n\r\n'


@case
def include_and_redirect_in_a_package():
    """#include splices a file's sections after the running one; AlternateUserIni is followed."""
    root = tree()
    write(root, 'roaming/app.ini', '[Colors]\r\nBack=1\r\n')
    write(root, 'app.ini', '[Configuration]\r\nAlternateUserIni=%s\r\n' % winpath(os.path.join(root, 'roaming', 'app.ini')))
    write(root, 'common.inc', '[Configuration]\r\nName=x\r\n[Im|app.ini|Colors]\r\nFore=2\r\n')
    write(root, 'P.znv', '[Configuration]\r\nDefaultDirectory=%s\r\n[#include|common.inc]\r\n[Im|app.ini|Colors]\r\nBack=3\r\n'
          % winpath(root))
    code, out = run(root, ['/v', 'P.znv'])
    assert code == 0, code
    assert read(root, 'roaming/app.ini') == b'[Colors]\r\nBack=3\r\nFore=2\r\n\r\n', read(root, 'roaming/app.ini')
    assert read(root, 'app.ini') == ('[Configuration]\r\nAlternateUserIni=%s\r\n' % winpath(
        os.path.join(root, 'roaming', 'app.ini'))).encode(), 'the redirecting file is only read'
    assert out[2:5] == ['[#include|common.inc]', '[Im|app.ini|Colors]',
                        '[im|%s|Colors]' % winpath(os.path.join(root, 'roaming', 'app.ini'))], out


@case
def read_only_target_keeps_its_content():
    root = tree()
    target = write(root, 'ro.ini', '[S]\r\nk=old\r\n')
    os.chmod(target, 0o444)
    write(root, 'P.znv', '[im|%s|S]\r\nk=new\r\n' % winpath(target))
    code, _ = run(root, ['/A', 'P.znv'])
    os.chmod(target, 0o644)
    assert code == 1, code
    assert read(root, 'ro.ini') == b'[S]\r\nk=old\r\n'
    assert sorted(os.listdir(root)) == sorted([os.path.basename(PROGRAM), 'P.znv', 'ro.ini', 'History']), os.listdir(root)
    assert os.listdir(os.path.join(root, 'History')) == [], 'an apply that wrote nothing leaves no entry'


@case
def applies_without_a_display():
    """The command-line modes open no window, so they work where none can be opened."""
    root = tree()
    target = write(root, 't.ini', '[S]\r\nk=old\r\n')
    write(root, 'P.znv', '[im|%s|S]\r\nk=new\r\n' % winpath(target))
    code, out = run(root, ['/v', '/A', 'P.znv'], display=False)
    assert code == 0, code
    assert read(root, 't.ini') == b'[S]\r\nk=new\r\n\r\n', read(root, 't.ini')
    assert '[im|%s|S]' % winpath(target) in out, out  # /v still logs


@case
def window_mode_is_not_an_applying_mode():
    """/c takes the rest as category names: nothing is applied."""
    if MODE == 'wine':
        return  # the window would open
    root = tree()
    write(root, 'x.znv', '[im|%s|S]\r\nk=1\r\n' % winpath(os.path.join(root, 't.ini')))
    code, _ = run(root, ['/c', 'x.znv'])
    assert code == 2, code
    assert not os.path.exists(os.path.join(root, 't.ini'))


def live_and_ended_process_ids():
    """A process that runs and one that has ended, as the program's platform numbers them."""
    if MODE == 'host':
        ended = subprocess.Popen(['true'])
        ended.wait()
        return os.getpid(), ended.pid
    # Wine's own services run as long as its server does; wmic itself has ended once it answered.
    out = subprocess.run(['wine', 'wmic', 'process', 'get', 'Name,ProcessId'], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG='-all'), timeout=120).stdout
    ids = {}
    for line in out.decode('utf-16', 'replace').splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[1].isdigit():
            ids[fields[0].lower()] = int(fields[1])
    return ids['services.exe'], ids['wmic.exe']


@case
def temporary_files_of_ended_saves_are_removed_by_the_next_save():
    """What killed saves left beside a target goes with its next save; the temporary files of a
    running process, and names of other forms, stay."""
    root = tree()
    target = write(root, 't.ini', '[S]\r\nk=old\r\n')
    write(root, 'P.znv', '[im|%s|S]\r\nk=new\r\n' % winpath(target))
    live, ended = live_and_ended_process_ids()

    def temporary(maker, unique):  # six letters and digits; Windows names have eight
        return ('~zv%x-%s00.tmp' if MODE == 'wine' else '.t.ini.zanvo-%x-%s') % (maker, unique)

    day = 24 * 3600
    removed = {temporary(ended, 'a1b2c4'): 0, temporary(live, 'a1b2c5'): 2 * day}
    kept = {temporary(live, 'a1b2c6'): 0, temporary(live, 'a1b2c7'): day - 3600,
            ('~zv%x-a1b2c3d8.bak' if MODE == 'wine' else '.u.ini.zanvo-%x-a1b2c3') % ended: 2 * day,
            ('~zva1b2c3d9.tmp' if MODE == 'wine' else '.t.ini.zanvo-A1b2c3'): 2 * day}
    now = time.time()
    for name, age in list(removed.items()) + list(kept.items()):
        write(root, name, 'left ' + name)
        os.utime(os.path.join(root, name), (now - age, now - age))
    code, _ = run(root, ['/A', 'P.znv'])
    assert code == 0, code
    assert read(root, 't.ini') == b'[S]\r\nk=new\r\n\r\n', read(root, 't.ini')
    for name in removed:
        assert not os.path.exists(os.path.join(root, name)), name
    for name in kept:
        assert read(root, name) == ('left ' + name).encode(), name


@case
def killed_applies_leave_the_target_whole_and_no_litter_after_the_next():
    """SIGKILL at random moments of /A on a UTF-16 target: old or new bytes every time, and no
    temporary file left once an apply ends (kill_test.py; larger runs: call it directly)."""
    if MODE == 'wine':
        return  # the host build's process is the one killed
    failures, figures = kill_test.check(PROGRAM, lines=5000, kills=30)
    assert not failures, (failures, figures)
# /check: one table of small presets, each with the report lines it must print (clean presets print
# none), then the summary line and the exit code. "{root}" stands for the tree's Windows path.
UNKNOWN = ('error: unknown section type "%s": a section is headed type|target|argument, the type being im, '
           'Im, pe?, ps? or a #directive')
CHECK_CASES = [
    ('a clean preset in UTF-8',
     {'Schemes/P.znv': b'\xef\xbb\xbf[Configuration]\r\nName=P\r\n[PreActions]\r\npeq|app.exe\r\n[im||Colors]\r\n'
                       b'Back=1\r\n[#wait|10]\r\n'},
     ['Schemes\\P.znv'], [], 'Checked 1 preset: 0 errors, 0 warnings.', 0),
    ('a clean preset in UTF-16 and one in UTF-32, each with its mark',
     {'Schemes/P.znv': '[im||Colors]\r\nBack=1\r\n'.encode('utf-16'),
      'Schemes/Q.znv': b'\xff\xfe\x00\x00' + '[im||Colors]\r\nBack=1\r\n'.encode('utf-32-le')},
     ['Schemes\\*.znv'], [], 'Checked 2 presets: 0 errors, 0 warnings.', 0),
    ('a section header of an unknown type',
     {'Schemes/P.znv': b'[Configuration]\r\nName=P\r\n\r\n[Colours]\r\nBack=1\r\n'},
     ['Schemes\\P.znv'], ['{root}Schemes\\P.znv:4: ' + UNKNOWN % 'Colours'], 'Checked 1 preset: 1 error, 0 warnings.', 1),
    ('a warning alone exits 0',
     {'Schemes/P.znv': b'[im||Colors]\r\nBack = 1\r\n'},
     ['Schemes\\P.znv'],
     ['{root}Schemes\\P.znv:2: warning: key "Back " is written with a blank before "=": the blank is part of its name, '
      'so it matches only a target line spaced the same way'], 'Checked 1 preset: 0 errors, 1 warning.', 0),
    ('an #include that forms a cycle, and a key given twice',
     {'Schemes/P.znv': b'[#include|a.inc]\r\n', 'Schemes/a.inc': b'[im||Colors]\r\nk=1\r\nk=2\r\n[#include|P.znv]\r\n'},
     ['Schemes\\P.znv'],
     ['{root}Schemes\\a.inc:3: error: key "k" is given twice in this section (first at line 2): the earlier value '
      'is overwritten, and only this line\'s takes effect',
      '{root}Schemes\\a.inc:4: error: #include of "{root}Schemes\\P.znv" forms a cycle: that file is already being '
      'included here, so the apply skips it'], 'Checked 1 preset: 2 errors, 0 warnings.', 1),
    ('a missing target and a missing preview',
     {'Schemes/P.znv': b'[Configuration]\r\nPreview=none.png\r\n[im|none.ini|S]\r\n'},
     ['Schemes\\P.znv'],
     ['{root}Schemes\\P.znv:3: error: target "{root}targets\\none.ini" does not exist: the apply would create it',
      '{root}Schemes\\P.znv:2: error: preview "{root}Schemes\\Previews\\none.png" does not exist'],
     'Checked 1 preset: 2 errors, 0 warnings.', 1),
    ('a preset in UTF-16 without its mark, and one that does not exist',
     {'Schemes/P.znv': '[im||Colors]\r\n'.encode('utf-16-le')},
     ['Schemes\\P.znv', 'Schemes\\Q.znv'],
     ['{root}Schemes\\P.znv:1: error: the text ends here at a zero character, and nothing after it is ever read (a '
      'file in UTF-16 or UTF-32 needs its byte-order mark; without one it is read as the ANSI code page)',
      '{root}Schemes\\P.znv:1: warning: the section [] has no name: it is never run, nor are its lines',
      '{root}Schemes\\Q.znv: error: does not exist'], 'Checked 2 presets: 2 errors, 1 warning.', 1),
    ('garbage', {'Schemes/P.znv': bytes((i * 7919 + 13) % 256 for i in range(4096))},
     ['Schemes\\P.znv'],
     ['{root}Schemes\\P.znv:2: error: the text ends here at a zero character, and nothing after it is ever read (a '
      'file in UTF-16 or UTF-32 needs its byte-order mark; without one it is read as the ANSI code page)'],
     'Checked 1 preset: 1 error, 0 warnings.', 1),
    ('no preset named', {}, [], ['/check: name the preset files to check (FILE.znv, a folder, or a wildcard such as '
                                 'Schemes\\*.znv)'], None, 2),
    ('a wildcard that matches nothing', {}, ['Schemes\\*.zzz'], ['Schemes\\*.zzz: error: no preset file matches'],
     'Checked 0 presets: 1 error, 0 warnings.', 1),
]


def check_tree(files):
    root = tree()
    write(root, 'Config.ini', '[Configuration]\r\nPresetsDirectory=%s\\\r\nDefaultDirectory=%s\\targets\r\n'
          % (winpath(root), winpath(root)))
    write(root, 'Schemes/Config.ini', b'[Configuration]\r\nDefaultFile=app.ini\r\n')
    write(root, 'targets/app.ini', b'[Colors]\r\nBack=0\r\n')
    for rel, data in files.items():
        write(root, rel, data)
    return root


def snapshot(root):
    """Every file of a tree with its bytes and modification time."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                found[path] = (f.read(), os.stat(path).st_mtime_ns)
    return found


@case
def check_reports_each_problem_with_its_line():
    """/check: the table of presets, each with its report lines, summary and exit code; nothing is written."""
    failures = []
    for name, files, args, lines, summary, code in CHECK_CASES:
        root = check_tree(files)
        before = snapshot(root)
        got_code, out = run(root, ['/check'] + args)
        prefix = winpath(root) + '\\'
        expected = [l.replace('{root}', prefix) for l in lines] + ([summary] if summary else [])
        if (got_code, out) != (code, expected):
            failures.append('%s: exit %s, printed\n  %s' % (name, got_code, '\n  '.join(out)))
        if snapshot(root) != before:
            failures.append('%s: the tree changed' % name)
    assert not failures, '\n'.join(failures)


@case
def check_of_a_large_file_and_a_held_one():
    """/check of a 64 MB preset names the one bad line at its end; a preset another program holds open
    gives one clear line, and the others are still checked."""
    root = check_tree({})
    line = b'Key%07d=#102030\r\n'
    count = (64 << 20) // len(line % 0)
    with open(os.path.join(root, 'Schemes', 'Big.znv'), 'wb') as f:
        f.write(b'[im||Colors]\r\n')
        f.write(b''.join(line % i for i in range(count)))
        f.write(b'[Colours]\r\n')
    write(root, 'Schemes/Held.znv', b'[im||Colors]\r\nBack=1\r\n')
    held = os.path.join(root, 'Schemes', 'Held.znv')
    helper = None
    if MODE == 'wine':
        marker = os.path.join(root, 'marker.txt')
        helper_exe = os.path.join(os.path.dirname(PROGRAM), 'tests', 'e2e', 'ZanvoTestApp.exe')
        helper = subprocess.Popen(['wine', helper_exe, winpath(marker), 'hold', winpath(held)],
                                  env=dict(os.environ, WINEDEBUG='-all'))
        for _ in range(600):
            if os.path.exists(marker):
                break
            time.sleep(0.05)
        assert os.path.exists(marker), 'the helper did not start'
    else:
        os.remove(held)
        os.mkfifo(held)  # a pipe: no file to read whole, as a held file is none to open
    try:
        started = time.monotonic()
        code, out = run(root, ['/check', 'Schemes\\Big.znv', 'Schemes\\Held.znv'])
        took = time.monotonic() - started
    finally:
        if helper:
            write(root, 'marker.txt.release', b'')
            helper.wait(timeout=60)
    prefix = winpath(root) + '\\'
    assert code == 1, (code, out)
    assert out == [prefix + 'Schemes\\Big.znv:%d: ' % (count + 2) + UNKNOWN % 'Colours',
                   prefix + 'Schemes\\Held.znv: error: cannot be opened: another program holds it open, or it may '
                            'not be read',
                   'Checked 2 presets: 2 errors, 0 warnings.'], out
    assert took < 240, took  # a bound, not a benchmark: the host build runs under the sanitizers


GUIDE = os.path.join(FIXTURES, 'guide')


@case
def guide_examples_check_clean_and_apply_as_shown():
    """The guide's examples (docs/presets.md, each equal to its fixture by a unit test): every preset
    checks clean but the broken one, which prints what the guide shows; the presets that write give
    the guide's results byte for byte."""
    with open(os.path.join(HERE, '..', '..', 'docs', 'presets.md'), encoding='utf-8') as f:
        guide = f.read()
    shown = guide.split('```text check=Schemes/Broken.znv\n', 1)[1].split('```', 1)[0].splitlines()
    root = tree()
    shutil.copytree(GUIDE, root, dirs_exist_ok=True)
    code, out = run(root, ['/check', 'Schemes\\Ocean.znv', 'Examples'])
    assert (code, out) == (0, ['Checked 4 presets: 0 errors, 0 warnings.']), (code, out)
    code, out = run(root, ['/check', 'Schemes\\Broken.znv'])
    assert code == 1, code
    assert [l.replace(winpath(root), 'C:\\Zanvo') for l in out] == shown, out
    for preset, target, expected in [('Schemes\\Ocean.znv', 'targets/app.ini', 'app.after-Ocean.ini'),
                                     ('Examples\\Shared.znv', 'targets/app.ini', 'app.after-Shared.ini'),
                                     ('Examples\\Roaming.znv', 'targets/user.ini', 'user.after-Roaming.ini')]:
        root = tree()
        shutil.copytree(GUIDE, root, dirs_exist_ok=True)
        run(root, ['/a', preset])  # the exit code may tell of the editor the example closes, absent here
        assert read(root, target) == fixture('guide/expected/' + expected), preset
        assert read(root, 'Schemes/Ocean.znv') == fixture('guide/Schemes/Ocean.znv'), 'the preset is only read'


@case
def exit_codes():
    """0 when every step succeeded, 1 when one failed (with its reason under /v), 2 on a usage error."""
    root = tree()
    target = write(root, 't.ini', '[S]\r\nk=old\r\n')
    write(root, 'ok.znv', '[im|%s|S]\r\nk=new\r\n' % winpath(target))
    write(root, 'cut.znv', '[im|%s|S]\r\nk=new\r\n' % winpath(os.path.join(root, 'cut.ini')))
    write(root, 'cut.ini', b'[S]\r\nk=0\x00tail\r\n')
    write(root, 'Schemes/Dark.znv', '[im|%s|S]\r\nk=dark\r\n' % winpath(target))
    cut = winpath(os.path.join(root, 'cut.ini'))
    missing = winpath(os.path.join(root, 'missing.znv'))
    cases = [
        (['/A', 'ok.znv'], 0, None),
        (['ok.znv'], 0, None),
        (['/a', 'Schemes\\Dark.znv'], 0, None),
        (['/v', '/A', 'missing.znv'], 1, '>>! PRESET "%s" NOT FOUND !<<' % missing),
        (['/v', '/A', 'ok.znv', 'missing.znv'], 1, '>>! PRESET "%s" NOT FOUND !<<' % missing),
        (['/v', '/A', 'cut.znv'], 1,
         '>>! "%s" WAS NOT WRITTEN: it holds a zero byte or other bytes that could not be written back as they are !<<' % cut),
        (['/v', '/a', 'Schemes\\None.znv'], 1,
         '>>! PRESET "%s" NOT FOUND !<<' % winpath(os.path.join(root, 'Schemes', 'None.znv'))),
        (['/a'], 2, None),
        (['/v', '/A'], 2, None),
        (['/?'], 0, None),
    ]
    for args, expected, line in cases:
        code, out = run(root, args)
        assert code == expected, (args, code, out)
        if line:
            assert line in out, (args, out)
        if 'cut.znv' in args:
            assert out[-1] == ' >! Preset "cut.znv" was applied with errors !<', out
    code, out = run(root, ['/?'])
    assert any('Exit codes:' in l for l in out) and any('/A FILE' in l for l in out), out
    assert read(root, 'cut.ini') == b'[S]\r\nk=0\x00tail\r\n'


@case
def a_locked_target_is_a_failed_step_with_its_reason():
    """A target another program holds open: not written, exit code 1, the reason logged (Wine only: a
    POSIX file cannot be held that way)."""
    if MODE != 'wine':
        return
    root = tree()
    target = write(root, 't.ini', '[S]\r\nk=old\r\n')
    write(root, 'P.znv', '[im|%s|S]\r\nk=new\r\n' % winpath(target))
    marker = os.path.join(root, 'holding.txt')
    helper = subprocess.Popen(['wine', os.path.join(os.path.dirname(PROGRAM), 'tests', 'e2e', 'ZanvoTestApp.exe'),
                               winpath(marker), 'hold', winpath(target)], env=dict(os.environ, WINEDEBUG='-all'))
    try:
        for _ in range(600):
            if os.path.exists(marker):
                break
            time.sleep(0.05)
        assert os.path.exists(marker), 'the helper did not start'
        code, out = run(root, ['/v', '/A', 'P.znv'])
    finally:
        write(root, 'holding.txt.release', b'')
        helper.wait(timeout=60)
    assert code == 1, (code, out)
    assert '>>! "%s" CANNOT BE READ: locked by another program !<<' % winpath(target) in out, out
    assert read(root, 't.ini') == b'[S]\r\nk=old\r\n'


@case
def invalid_utf8_target_is_written_with_its_bytes_kept():
    """A UTF-8 target holding a Latin-1 byte gets the edit; every byte the edit does not replace stays."""
    root = tree()
    target = write(root, 't.ini', b'\xef\xbb\xbf; caf\xe9\r\n[S]\r\nname=Ren\xe9\r\nk=old\r\n')
    write(root, 'P.znv', '\ufeff[im|%s|S]\r\nk=n\u00e9w\r\n' % winpath(target))  # UTF-8 with its mark
    code, out = run(root, ['/v', '/A', 'P.znv'])
    assert code == 0, (code, out)
    assert out[-1] == ' > Preset "P.znv" is applied.', out
    assert read(root, 't.ini') == b'\xef\xbb\xbf; caf\xe9\r\n\r\n[S]\r\nname=Ren\xe9\r\nk=n\xc3\xa9w\r\n\r\n', \
        read(root, 't.ini')


@case
def undo_gives_back_every_byte():
    """/undo after an apply: every target in every encoding byte for byte, a created file removed, a
    file edited since skipped until /force; /history lists the entries; HistoryDepth prunes them."""
    root = tree()
    encodings = ['ansi', 'utf8', 'utf16le', 'utf16be', 'utf32le', 'utf32be']
    sections = []
    for enc in encodings:
        write(root, 'targets/%s.ini' % enc, fixture('encodings/%s.ini' % enc))
        sections.append('[im|targets\\%s.ini|Colors]\r\nBackground=#FFFFFF\r\n' % enc)
    sections.append('[im|targets\\created.ini|S]\r\nk=1\r\n')
    write(root, 'Change.znv', '[Configuration]\r\nDefaultDirectory=%s\r\n%s' % (winpath(root), ''.join(sections)))
    before = {enc: read(root, 'targets/%s.ini' % enc) for enc in encodings}
    code, out = run(root, ['/A', 'Change.znv'])
    assert code == 0, (code, out)
    assert all(read(root, 'targets/%s.ini' % enc) != before[enc] for enc in encodings)
    code, out = run(root, ['/history'])
    assert code == 0 and len(out) == 8 and out[0].endswith('  Change.znv  7 files'), out
    code, out = run(root, ['/v', '/undo'])
    assert code == 0, (code, out)
    assert out[-1] == ' > The apply of "Change.znv" is undone.', out
    for enc in encodings:
        assert read(root, 'targets/%s.ini' % enc) == before[enc], enc
    assert not os.path.exists(os.path.join(root, 'targets', 'created.ini'))
    code, out = run(root, ['/v', '/undo'])
    assert code == 1 and out == [' > Nothing to undo.'], (code, out)

    # Edited by hand since: skipped (exit 1), then restored with /force.
    write(root, 'One.znv', '[im|%s|S]\r\nk=1\r\n' % winpath(os.path.join(root, 't.ini')))
    write(root, 't.ini', '[S]\r\nk=0\r\n')
    assert run(root, ['/A', 'One.znv'])[0] == 0
    write(root, 't.ini', '[S]\r\nk=by hand\r\n')
    code, out = run(root, ['/v', '/undo'])
    assert code == 1 and any('WAS CHANGED SINCE THE APPLY' in l for l in out), (code, out)
    assert read(root, 't.ini') == b'[S]\r\nk=by hand\r\n'
    assert run(root, ['/v', '/undo', '/force'])[0] == 0
    assert read(root, 't.ini') == b'[S]\r\nk=0\r\n'
    assert run(root, ['/undo', 'extra'])[0] == 2
    assert run(root, ['/force', '/A', 'One.znv'])[0] == 2

    # Pruned to HistoryDepth.
    write(root, 'Config.ini', '[Configuration]\r\nHistoryDepth=2\r\n')
    for _ in range(3):
        assert run(root, ['/A', 'One.znv'])[0] == 0
    assert len(os.listdir(os.path.join(root, 'History'))) == 2, os.listdir(os.path.join(root, 'History'))
    write(root, 'Config.ini', '[Configuration]\r\nHistoryDepth=0\r\n')
    assert run(root, ['/A', 'One.znv'])[0] == 0
    assert len(os.listdir(os.path.join(root, 'History'))) == 2, 'HistoryDepth=0 keeps no journal'


@case
def dry_run_changes_nothing_and_shows_every_change():
    """/n: the diff (UTF-8 whatever the encoding; sections on one file accumulate) and the actions are
    printed, exit code 3; no byte or modification time changes, no program is closed or started,
    no pause is made. With nothing left to change, exit code 0 and an empty report."""
    root = tree()
    write(root, 't.ini', fixture('encodings/utf16le.ini'))
    marker = os.path.join(root, 'started.txt')
    if MODE == 'wine':
        program = os.path.join(os.path.dirname(PROGRAM), 'tests', 'e2e', 'ZanvoTestApp.exe')
        running = subprocess.Popen(['wine', program, winpath(os.path.join(root, 'running.txt'))],
                                   env=dict(os.environ, WINEDEBUG='-all'))
        for _ in range(600):
            if os.path.exists(os.path.join(root, 'running.txt')):
                break
            time.sleep(0.05)
    else:
        program = shutil.which('sleep')
        running = subprocess.Popen([program, '300'])
    try:
        write(root, 'P.znv', '\ufeff[Configuration]\r\nDefaultDirectory=%s\r\n[peq|%s]\r\n'
                             '[im|t.ini|Colors]\r\nBackground=#FFFFFF\r\n[im|t.ini|Colors]\r\nAdded=\u00e9\r\n'
                             '[im|new.ini|S]\r\nk=1\r\n[#wait|60000]\r\n[pee|%s|%s]\r\n[pso|%s]\r\n'
                             % (winpath(root), winpath(program), winpath(program), winpath(marker),
                                winpath(os.path.join(root, 'readme.txt'))))
        before = snapshot(root)
        started = time.monotonic()
        code, out = run(root, ['/n', '/A', 'P.znv'])
        took = time.monotonic() - started
        assert code == 3, (code, out)
        assert took < 30, 'no #wait in a dry run (%.1f s)' % took
        expected = fixture('dryrun/report.txt').decode('utf-8').replace('{ROOT}', winpath(root))
        expected = expected.replace('{PROGRAM}', winpath(program)).replace('{MARKER}', winpath(marker))
        assert out == expected.splitlines(), '\n'.join(out)
        assert snapshot(root) == before, 'a dry run changes nothing'
        assert running.poll() is None, 'the running program was not closed'
        # Applied for real, nothing is left to change.
        os.remove(os.path.join(root, 'P.znv'))
        write(root, 'Q.znv', '\ufeff[im|%s|Colors]\r\nBackground=#FFFFFF\r\nAdded=\u00e9\r\n' % winpath(os.path.join(root, 't.ini')))
        assert run(root, ['/A', 'Q.znv'])[0] == 0
        assert run(root, ['/n', '/A', 'Q.znv']) == (0, [])
        assert run(root, ['/n'])[0] == 2
        assert run(root, ['/n', '/undo'])[0] == 2
    finally:
        running.kill()
        running.wait()


@case
def follow_takes_no_argument_and_needs_the_windows_build():
    """/follow with an argument is a usage error (2); zanvo-host /follow answers that following needs the
    Windows build (2). The follower itself is tested under Wine by follow_test.py."""
    root = tree()
    code, out = run(root, ['/follow', 'x'])
    assert code == 2 and out == [], (code, out)
    code, out = run(root, ['/?'])
    assert any(l.startswith('  /follow ') for l in out), out
    if MODE == 'host':
        p = subprocess.run([os.path.join(root, os.path.basename(PROGRAM)), '/follow'], cwd=root,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        assert p.returncode == 2, p.returncode
        assert b'needs the Windows build (zanvo.exe /follow)' in p.stderr, p.stderr


def main():
    return run_cases(CASES)


if __name__ == '__main__':
    sys.exit(main())
