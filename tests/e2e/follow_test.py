#!/usr/bin/env python3
"""End-to-end tests of the follower of Windows' light and dark mode (zanvo /follow) under Wine.

    follow_test.py PATH/zanvo.exe PATH/ZanvoTestApp.exe   (WINEPREFIX and a running wineserver are
                                                          the caller's; a display for the windows)

Each case lays out a tree (zanvo.exe, its Config.ini, a category Schemes pairing Day.znv and
Night.znv, the helper program as the sample program the presets close and start again), starts the
follower and changes Windows' setting with `reg add` as a user's theme switch would. The helper also
reads the follower's tooltip (the title of its hidden window) and sends its menu commands. Prints
"N passed, M failed". ZANVO_TIMING_SLACK multiplies the time limits on a busy machine.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from cases import run_cases

ZANVO, HELPER = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SLACK = float(os.environ.get('ZANVO_TIMING_SLACK', '1'))
ENV = dict(os.environ, WINEDEBUG='-all', LC_ALL='C.UTF-8')
PERSONALIZE = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
FOLLOWER_CLASS = 'ZanvoFollower'
APPLY_LIGHT, APPLY_DARK, PAUSE, EXIT = 201, 202, 204, 205  # the menu's commands


def winpath(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def wine(*args, timeout=60):
    p = subprocess.run(['wine'] + list(args), env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout)
    return p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace')


def set_mode(value, kind='REG_DWORD'):
    code = wine('reg', 'add', PERSONALIZE, '/v', 'AppsUseLightTheme', '/t', kind, '/d', str(value), '/f')[0]
    assert code == 0, 'reg add failed'


def delete_mode():
    wine('reg', 'delete', PERSONALIZE, '/v', 'AppsUseLightTheme', '/f')


def wait_for(condition, seconds):
    end = time.time() + seconds * SLACK
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


class Tree:
    """A program folder with a paired category and the helper as the sample program."""

    def __init__(self, pairing='LightPreset=Day.znv\r\nDarkPreset=Night.znv\r\n'):
        self.root = tempfile.mkdtemp(prefix='zanvo-follow-')
        shutil.copy(ZANVO, self.root)
        shutil.copy(HELPER, self.root)
        self.sample = winpath(os.path.join(self.root, 'ZanvoTestApp.exe'))
        self.marker = winpath(os.path.join(self.root, 'marker.txt'))
        self.write('Config.ini', '[Configuration]\r\nDefaultDirectory=targets\r\nCloseProcessWait=5000\r\n')
        # Closing the sample program is the apply's first step, starting it again its last.
        self.write('Schemes/Config.ini',
                   '[Configuration]\r\nDefaultFile=app.ini\r\n%s[PreActions]\r\npeq|%s\r\n'
                   '[PostActions]\r\npee|%s|%s stamp\r\n' % (pairing, self.sample, self.sample, self.marker))
        self.write('Schemes/Day.znv', '[Configuration]\r\nName=Day\r\n[im||Colors]\r\nBack=light\r\n')
        self.write('Schemes/Night.znv', '[Configuration]\r\nName=Night\r\n[im||Colors]\r\nBack=dark\r\n')
        self.write('targets/app.ini', '[Colors]\r\nBack=none\r\n')
        self.follower = None

    def path(self, rel):
        return os.path.join(self.root, *rel.split('/'))

    def write(self, rel, data):
        os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
        with open(self.path(rel), 'wb') as f:
            f.write(data if isinstance(data, bytes) else data.encode('utf-8'))

    def read(self, rel):
        try:
            with open(self.path(rel), 'rb') as f:
                return f.read()
        except FileNotFoundError:
            return b''

    def target(self):
        return self.read('targets/app.ini')

    def log(self):
        return self.read('History/Follow.log').decode('utf-8', 'replace')

    def marker_lines(self):
        return self.read('marker.txt').decode('utf-8', 'replace').splitlines()

    def entries(self):
        folder = self.path('History')
        return [n for n in os.listdir(folder) if os.path.isdir(os.path.join(folder, n))] if os.path.isdir(folder) else []

    def helper(self, *args):
        """Runs a tool mode of the helper; answers the line it appended."""
        out = os.path.join(self.root, 'tool.txt')
        before = self.read('tool.txt').decode('utf-8', 'replace').splitlines()
        wine(os.path.join(self.root, 'ZanvoTestApp.exe'), winpath(out), *args)
        lines = self.read('tool.txt').decode('utf-8', 'replace').splitlines()
        return lines[len(before)] if len(lines) > len(before) else ''

    def follower_pid(self):
        """The Linux process that runs this tree's follower (started in the tree's folder)."""
        found = subprocess.run(['pgrep', '-f', 'zanvo.exe /follow'], stdout=subprocess.PIPE).stdout.split()
        for pid in found:
            try:
                if os.path.realpath('/proc/%s/cwd' % pid.decode()) == os.path.realpath(self.root):
                    return int(pid)
            except OSError:
                pass
        return 0

    def tooltip(self):
        return self.helper('window', FOLLOWER_CLASS)

    def command(self, number):
        return self.helper('window', FOLLOWER_CLASS, str(number))

    def start_sample(self):
        subprocess.Popen(['wine', os.path.join(self.root, 'ZanvoTestApp.exe'), self.marker, 'stamp'], env=ENV,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: 'started' in self.marker_lines(), 20), 'the sample program starts'

    def start_follower(self):
        self.follower = subprocess.Popen(['wine', os.path.join(self.root, 'zanvo.exe'), '/follow'], env=ENV,
                                         cwd=self.root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: 'Following Windows' in self.log(), 30), 'the follower starts: ' + self.log()

    def stop(self):
        if self.follower and self.follower.poll() is None:
            self.command(EXIT)
            try:
                self.follower.wait(20)
            except subprocess.TimeoutExpired:
                self.follower.kill()
        # The sample program the presets started, closed by its path as a preset closes it.
        self.write('close.znv', '[peq|%s]\r\n' % self.sample)
        wine(os.path.join(self.root, 'zanvo.exe'), '/A', winpath(self.path('close.znv')))


CASES = []


def case(fn):
    CASES.append(fn)
    return fn


def switched(tree, value, expected, closes_before):
    """Sets Windows' mode with reg add; answers the seconds until the target holds `expected` and
    the sample program was closed and started again."""
    start = time.time()
    set_mode(value)

    def done():
        lines = tree.marker_lines()
        closes = [l for l in lines if l.startswith('close')]
        return (tree.target() == expected and len(closes) > closes_before and
                lines[-1].startswith(tree.sample))

    assert wait_for(done, 10), (tree.target(), tree.marker_lines(), tree.log())
    return time.time() - start


@case
def follows_the_registry_once_per_switch():
    """reg add dark: the dark preset's target is written and the sample program restarted within 2 s
    (reg.exe's own start included), journaled; rewritten unchanged: nothing; light: the light one."""
    delete_mode()
    tree = Tree()
    try:
        tree.start_sample()
        tree.start_follower()
        assert 'AppsUseLightTheme is missing' in tree.tooltip(), tree.tooltip()
        took = switched(tree, 0, b'[Colors]\r\nBack=dark\r\n\r\n', 0)
        print('      dark applied and the sample program restarted %.2f s after reg add began' % took)
        assert took < 2 * SLACK, took
        assert len(tree.entries()) == 1, tree.entries()
        assert tree.tooltip().startswith('Zanvo: Night.znv applied (dark mode) at '), tree.tooltip()

        tree.write('targets/app.ini', 'by hand')
        closes = len([l for l in tree.marker_lines() if l.startswith('close')])
        set_mode(0)
        time.sleep(1.5)
        assert tree.target() == b'by hand', 'an unchanged rewrite applies nothing'
        assert len([l for l in tree.marker_lines() if l.startswith('close')]) == closes

        took = switched(tree, 1, b'by hand\r\n\r\n[Colors]\r\nBack=light\r\n\r\n', closes)
        print('      light applied and the sample program restarted %.2f s after reg add began' % took)
        assert took < 2 * SLACK, took
        assert len(tree.entries()) == 2, tree.entries()
        log = tree.log()
        for line in [' > Windows\' mode can be read again: dark.', ' > Applying preset "Night.znv".',
                     ' > Windows switched to light mode.', ' > Preset "Day.znv" is applied.']:
            assert log.count(line) == 1, (line, log)

        # A second follower ends at once and says why; the first one goes on.
        started = time.time()
        code, _, err = wine(os.path.join(tree.root, 'zanvo.exe'), '/follow', timeout=30)
        assert code == 1 and 'already' in err, (code, err)
        assert time.time() - started < 10 * SLACK
        assert tree.follower.poll() is None

        # The menu: apply dark now, pause, resume, exit.
        tree.command(APPLY_DARK)
        assert wait_for(lambda: tree.target().endswith(b'Back=dark\r\n\r\n'), 10), tree.target()
        tree.command(PAUSE)
        assert wait_for(lambda: 'paused' in tree.tooltip(), 5)
        set_mode(0)
        set_mode(1)
        time.sleep(1)
        assert tree.target().endswith(b'Back=dark\r\n\r\n'), 'nothing while paused'
        tree.command(PAUSE)
        assert wait_for(lambda: tree.target().endswith(b'Back=light\r\n\r\n'), 10), 'resuming applies light'
        tree.command(EXIT)
        assert tree.follower.wait(20) == 0
        assert tree.log().endswith(' > Following ended.\r\n'), tree.log()[-200:]
    finally:
        tree.stop()


@case
def bad_input_gives_a_log_line_and_a_tooltip():
    """A value of the wrong type, a missing preset and a Config.ini another program holds locked:
    each a log line (once) and the tooltip, no apply, no loop; fixed, following goes on."""
    delete_mode()
    tree = Tree('LightPreset=Day.znv\r\nDarkPreset=Gone.znv\r\n')
    try:
        tree.start_follower()
        set_mode('1', 'REG_SZ')
        assert wait_for(lambda: 'is not a DWORD (REG_SZ)' in tree.tooltip(), 10), tree.tooltip()
        set_mode(0)
        expected = 'PRESET "%s" NOT FOUND' % winpath(tree.path('Schemes/Gone.znv'))
        assert wait_for(lambda: tree.tooltip() == 'Zanvo: ' + expected, 10), tree.tooltip()
        set_mode(0)
        set_mode(0)
        time.sleep(1)
        assert tree.target() == b'[Colors]\r\nBack=none\r\n' and tree.entries() == []
        assert tree.log().count(expected) == 1 and tree.log().count('not a DWORD (REG_SZ)') == 1, tree.log()

        # Locked by another program: it cannot be read, so nothing of the category runs.
        release = tree.path('hold.txt.release')
        subprocess.Popen(['wine', os.path.join(tree.root, 'ZanvoTestApp.exe'), winpath(tree.path('hold.txt')), 'hold',
                          winpath(tree.path('Schemes/Config.ini'))], env=ENV, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        assert wait_for(lambda: b'started' in tree.read('hold.txt'), 20)
        set_mode(1)
        assert wait_for(lambda: 'Config.ini cannot be read: locked by another program' in tree.tooltip(), 10), \
            tree.tooltip()
        assert tree.target() == b'[Colors]\r\nBack=none\r\n'
        open(release, 'w').close()
        time.sleep(0.5)
        set_mode(0)
        set_mode(1)
        assert wait_for(lambda: tree.target() == b'[Colors]\r\nBack=light\r\n\r\n', 10), (tree.target(), tree.log())
        assert len(tree.entries()) == 1, tree.entries()
    finally:
        tree.stop()


@case
def idles_without_processor_and_within_memory_and_applies_fast():
    """Idle: no processor time over 5 s (a tick at most) and under 10 MB of private memory; the apply starts (the
    sample program is asked to close) within 500 ms of the registry value's change."""
    delete_mode()
    tree = Tree()
    try:
        tree.start_sample()
        tree.start_follower()
        pid = tree.follower_pid()
        assert pid, 'the follower process is found'

        def ticks():
            with open('/proc/%d/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            return int(fields[11]) + int(fields[12])

        before = ticks()
        time.sleep(5)
        idle = ticks() - before
        private = tree.helper('memory', FOLLOWER_CLASS)
        print('      idle: %d processor ticks in 5 s; %s bytes of private memory' % (idle, private.split()[-1]))
        assert idle <= 1, idle
        assert private.startswith('private ') and int(private.split()[1]) < 10 * 1024 * 1024, private

        latencies = []
        for value in (0, 1, 0):
            closes = len([l for l in tree.marker_lines() if l.startswith('close')])
            set_at = int(tree.helper('setmode', str(value)).split()[1])
            assert wait_for(lambda: len([l for l in tree.marker_lines() if l.startswith('close')]) > closes, 10)
            closed_at = int([l for l in tree.marker_lines() if l.startswith('close')][-1].split()[1])
            latencies.append(closed_at - set_at)
            assert wait_for(lambda: tree.marker_lines()[-1].startswith(tree.sample), 10)
        print('      apply started %s ms after the value changed' % ', '.join(str(l) for l in latencies))
        assert max(latencies) < 500 * SLACK, latencies
    finally:
        tree.stop()


def main():
    # Under Wine without a window manager (xvfb), closing a managed window waits two seconds for a
    # window-manager answer that never comes: the sample program's windows are left unmanaged, as the
    # process tests leave them. Windows ignores the key.
    wine('reg', 'add', r'HKCU\Software\Wine\AppDefaults\ZanvoTestApp.exe\X11 Driver', '/v', 'Managed', '/t',
         'REG_SZ', '/d', 'N', '/f')
    try:
        return run_cases(CASES)
    finally:
        delete_mode()


if __name__ == '__main__':
    sys.exit(main())
