#!/usr/bin/env python3
"""The release package as a Windows user gets it: unpacked into a fresh Wine prefix under a folder
whose path has spaces and letters beyond ASCII, then run from there.

    package_test.py ZIP DRIVER_EXE VERSION WORK_DIR [SCREENSHOT_DIR]

Checks the zip's contents and checksums, the release build's executable (GUI subsystem, no link
time, no symbols, nothing but system DLLs), a command-line apply with /v /a, the usage zanvo.exe /?
prints to the console it is started from without redirection, and the window: the demo presets listed, the program's
icon on the main and the progress window (as Wine hands it to the X11 desktop, compared pixel for
pixel with the icon src/app/draw_icon.py draws) and the version resource read back with
GetFileVersionInfoW. The driver (ZanvoUiDriver --package) takes screenshots. Ends with the line
"N passed, M failed"; the exit code is 1 when a check failed.

Needs xvfb-run (or a DISPLAY) and xprop.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
INSTALL = "Zoë Test/Zanvo Tints"  # under the prefix's drive C:, folder users
WINDOWS_INSTALL = "C:\\Users\\Zoë Test\\Zanvo Tints"
PRESETS = ["Ember", "Forest", "Midnight", "Ocean", "Paper", "Rose", "Sand", "Terminal"]
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
               "psapi.dll", "shell32.dll", "user32.dll", "uxtheme.dll", "windowscodecs.dll"}

passed = failed = 0


def check(ok, what, detail=""):
    global passed, failed
    print(("ok  : " if ok else "FAIL: ") + what + (" [%s]" % detail if detail else ""), flush=True)
    if ok:
        passed += 1
    else:
        failed += 1
    return ok


def wine(prefix, *args, cwd=None, timeout=120):
    """Runs a program under Wine; its output goes through a file, since programs it starts (Inkpad,
    from a preset's actions) inherit the handle and would keep a pipe open."""
    with tempfile.TemporaryFile() as out:
        result = subprocess.run([WINE_RUN, prefix, *args], cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                                timeout=timeout)
        out.seek(0)
        result.stdout = out.read()
    return result


# ---- the executable's header ---------------------------------------------------------------------

def pe_facts(data):
    """Subsystem, link time, symbol table pointer and imported DLLs of a PE32+ executable."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    machine, sections, stamp, symbols = struct.unpack_from("<HHII", data, pe + 4)
    optional = pe + 24
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    import_rva = struct.unpack_from("<I", data, optional + 112 + 8)[0]
    table = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0]
    spans = []
    for i in range(sections):
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        spans.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def offset(rva):
        for address, size, raw in spans:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError("rva outside every section")

    dlls = []
    at = offset(import_rva)
    while True:
        name_rva = struct.unpack_from("<I", data, at + 12)[0]
        if name_rva == 0:
            break
        start = offset(name_rva)
        dlls.append(data[start:data.index(b"\0", start)].decode("ascii").lower())
        at += 20
    return {"machine": machine, "stamp": stamp, "symbols": symbols, "subsystem": subsystem, "dlls": dlls}


def pe_resources(data, kind):
    """{id: bytes} of the resources of one type (numeric) of a PE32+ executable, first language."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    resource_rva = struct.unpack_from("<I", data, optional + 112 + 16)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    table = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0]
    spans = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw in spans:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError("rva outside every section")

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, type_dir in entries(0):
        if type_id != kind or not type_dir & 0x80000000:
            continue
        for name, name_dir in entries(type_dir & 0x7FFFFFFF):
            language = next(entries(name_dir & 0x7FFFFFFF))[1]
            rva, size = struct.unpack_from("<II", data, base + language)
            found[name] = data[offset(rva):offset(rva) + size]
    return found


# ---- the icon ------------------------------------------------------------------------------------

def icon_blobs(ico):
    """The image data of every entry of an .ico file (a bitmap or a PNG each)."""
    count = struct.unpack_from("<H", ico, 4)[0]
    blobs = []
    for i in range(count):
        length, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        blobs.append(ico[offset:offset + length])
    return blobs


def drawn_icon():
    """The .ico file src/app/draw_icon.py draws."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "zanvo.ico")
        subprocess.run([sys.executable, os.path.join(ROOT, "src", "app", "draw_icon.py"), path], check=True)
        return open(path, "rb").read()


def icon_images(ico):
    """{size: [ARGB int per pixel, rows top down]} of the bitmap entries of an .ico file."""
    count = struct.unpack_from("<H", ico, 4)[0]
    images = {}
    for i in range(count):
        width, _, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        data = ico[offset:offset + length]
        if data[:4] == b"\x89PNG" or bits != 32:
            continue
        size = width or 256
        pixels = []
        for row in range(size - 1, -1, -1):  # bottom-up
            line = data[40 + row * size * 4:40 + (row + 1) * size * 4]
            for x in range(size):
                b, g, r, a = line[4 * x:4 * x + 4]
                pixels.append((a << 24) | (r << 16) | (g << 8) | b)
        images[size] = pixels
    return images


def net_wm_icons(window):
    """The images of _NET_WM_ICON of an X11 window: {size: [ARGB ints]}."""
    out = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"], capture_output=True,
                         text=True, timeout=30).stdout
    if "=" not in out:
        return {}
    values = [int(v) & 0xFFFFFFFF for v in out.split("=", 1)[1].replace("\n", " ").split(",") if v.strip()]
    images = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        images[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return {w: pixels for (w, h), pixels in images.items() if w == h}


def main(argv):
    if len(argv) not in (5, 6):
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    zip_path, driver, version, work = argv[1], os.path.abspath(argv[2]), argv[3], os.path.abspath(argv[4])
    shots = os.path.abspath(argv[5]) if len(argv) == 6 else os.path.join(work, "screenshots")
    prefix = os.path.join(work, "wineprefix")
    # A fresh prefix, as a user's Windows would have before the first unpack.
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), capture_output=True)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(shots, exist_ok=True)
    subprocess.run([WINE_RUN, prefix, "--start"], check=True)
    try:
        run_checks(zip_path, driver, version, work, prefix, shots)
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), capture_output=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


def run_checks(zip_path, driver, version, work, prefix, shots):
    folder = os.path.join(prefix, "drive_c", "users", INSTALL)

    # ---- the zip
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        files = [n for n in names if not n.endswith("/")]
        wanted = {"zanvo.exe", "README.txt", "LICENSE", "SHA256SUMS", "presets-guide.md", "Languages/Russian.lng",
                  "Languages/German.lng", "target/inkpad.exe", "target/inkpad.ini"}
        wanted |= {"Schemes/%s.znv" % p for p in PRESETS} | {"Schemes/Config.ini"}
        check(wanted <= set(files), "the zip holds the program, the languages, the demo presets, README.txt, "
              "LICENSE and SHA256SUMS", ", ".join(sorted(wanted - set(files))))
        check(names == sorted(names), "the zip lists its entries in a fixed (sorted) order")
        stamps = {archive.getinfo(n).date_time for n in names}
        check(len(stamps) == 1, "every entry carries the same time (the commit's)", str(sorted(stamps)))
        os.makedirs(folder)
        archive.extractall(folder)

    sums = {}
    for line in open(os.path.join(folder, "SHA256SUMS"), encoding="ascii"):
        digest, name = line.rstrip("\n").split("  ", 1)
        sums[name] = digest
    check(set(sums) == set(files) - {"SHA256SUMS"}, "SHA256SUMS names every other file of the zip")
    wrong = [n for n, d in sums.items()
             if hashlib.sha256(open(os.path.join(folder, n), "rb").read()).hexdigest() != d]
    check(not wrong, "every file matches its checksum", ", ".join(wrong))
    readme = open(os.path.join(folder, "README.txt"), "rb").read()
    check(b"\r\n" in readme and b"\n" not in readme.replace(b"\r\n", b""),
          "README.txt has Windows line ends")
    text = readme.decode("utf-8")
    check(("Zanvo %s" % version) in text and "Installing" in text and
          all(option in text for option in ("/a CATEGORY", "/check", "/undo", "/history", "/n", "/?")) and
          "History" in text and "Exit codes" in text,
          "README.txt names the version, how to install, the command line, exit codes and the history")
    check("MIT License" in open(os.path.join(folder, "LICENSE"), encoding="utf-8").read(), "LICENSE is MIT")

    # ---- the release executable
    facts = pe_facts(open(os.path.join(folder, "zanvo.exe"), "rb").read())
    check(facts["machine"] == 0x8664 and facts["subsystem"] == 2, "zanvo.exe is x86-64 and a GUI program",
          "machine %x subsystem %d" % (facts["machine"], facts["subsystem"]))
    check(facts["stamp"] == 0 and facts["symbols"] == 0, "zanvo.exe carries no link time and no symbols",
          "stamp %d symbols %d" % (facts["stamp"], facts["symbols"]))
    check(set(facts["dlls"]) <= SYSTEM_DLLS, "zanvo.exe needs nothing but system DLLs", ", ".join(facts["dlls"]))
    exe = open(os.path.join(folder, "zanvo.exe"), "rb").read()
    ours = icon_blobs(drawn_icon())
    carried = sorted(pe_resources(exe, 3).values())  # RT_ICON
    check(len(ours) == 8 and carried == sorted(ours),
          "zanvo.exe carries the icon our script draws, every size (what Explorer shows)",
          "%d images in the file, %d drawn" % (len(carried), len(ours)))

    # ---- a command-line apply from the unpacked folder
    inkpad = os.path.join(folder, "target", "inkpad.ini")
    before = open(inkpad, "rb").read()
    result = wine(prefix, WINDOWS_INSTALL + "\\zanvo.exe", "/v", "/a", "Schemes\\Ocean.znv", cwd=folder)
    lines = result.stdout.decode("utf-8", "replace").splitlines()
    check(result.returncode == 0 and lines[:1] == [' > Applying preset "Ocean.znv".'] and
          lines[-1:] == [' > Preset "Ocean.znv" is applied.'],
          "zanvo /v /a Schemes\\Ocean.znv applies it and prints the log", "exit %d: %s" % (
              result.returncode, " | ".join(lines)))
    check(not [l for l in lines if ">>!" in l or "Failed" in l], "the apply logs no error", " | ".join(lines))
    after = open(inkpad, "rb").read()
    check(after != before and b"Background=#0B2A4A" in after and b"Background=#2EC4B6" in after,
          "the scheme's colours are in target\\inkpad.ini")

    # ---- standard output without redirection goes to the console it was started from
    result = wine(prefix, driver, "--console", WINDOWS_INSTALL + "\\zanvo.exe", "/?", cwd=folder)
    reply = result.stdout.decode("utf-8", "replace").splitlines()
    console = [l[len("console: "):] for l in reply if l.startswith("console: ")]
    check("exit-code: 0" in reply and "Usage: zanvo [/v] [MODE ARGUMENT...]" in console and
          "Exit codes:" in console and "  3  /n only: something would change" in console,
          "zanvo.exe /? started from a console without redirection prints the usage there",
          " | ".join(reply))

    # ---- the window, its icons and its version resource
    marker = os.path.join(work, "icons-read")
    windows_shots = "Z:" + shots.replace("/", "\\")
    windows_marker = "Z:" + marker.replace("/", "\\")
    # The driver's output goes through a file read as it grows: programs that the apply starts
    # inherit its handle and would keep a pipe open after the driver ended.
    reported = {}
    with tempfile.TemporaryFile() as log:
        process = subprocess.Popen([WINE_RUN, prefix, driver, "--package", WINDOWS_INSTALL, windows_shots,
                                    windows_marker], cwd=folder, stdout=log, stderr=subprocess.DEVNULL)
        read = 0
        pending = b""
        deadline = time.monotonic() + 240
        while True:
            ended = process.poll() is not None
            if not ended and time.monotonic() > deadline:
                process.kill()
                ended = True
            log.seek(read)
            chunk = log.read()
            read += len(chunk)
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace").rstrip("\r")
                print("  driver " + line, flush=True)
                if line.startswith(("ok  : ", "FAIL: ")):
                    check(line.startswith("ok"), "window: " + line[6:])
                elif ": " in line:
                    key, value = line.split(": ", 1)
                    reported[key] = value
                elif line == "ready":
                    check_icons(reported)
                    open(marker, "w").close()
            if ended:
                break
            time.sleep(0.2)
        process.wait()
    check(process.returncode == 0, "the window checks end without a failure", "exit %d" % process.returncode)

    dotted = version + ".0"
    check(reported.get("version-fixed-file") == dotted and reported.get("version-fixed-product") == dotted,
          "the version resource carries the project's version as numbers", str(reported.get("version-fixed-file")))
    check(reported.get("version-FileVersion") == version and reported.get("version-ProductVersion") == version,
          "the version resource's texts name the version")
    check(reported.get("version-ProductName") == "Zanvo" and
          reported.get("version-OriginalFilename") == "zanvo.exe" and
          bool(reported.get("version-FileDescription", "").strip()) and
          reported.get("version-LegalCopyright", "").startswith("Copyright"),
          "the version resource names the product, describes the file and carries a copyright line",
          "; ".join("%s=%s" % (k, v) for k, v in reported.items() if k.startswith("version-")))


def check_icons(reported):
    """The icons Wine hands the desktop for the two windows are the ones our script draws."""
    expected = icon_images(drawn_icon())
    for which in ("main", "progress"):
        window = reported.get("x11-" + which, "0x0")
        shown = net_wm_icons(window) if window != "0x0" else {}
        same = {size for size, pixels in shown.items() if expected.get(size) == pixels}
        check(len(shown) >= 2 and same == set(shown),
              "the desktop shows our icon for the %s window, large and small, pixel for pixel" % which,
              "sizes shown %s, equal to ours %s" % (sorted(shown), sorted(same)))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
