#!/usr/bin/env python3
"""Installs the build into a temporary DESTDIR and uses it as a user would.

Checks that `cmake --install` puts every file where the desktop looks for it,
that the installed pingtide-cli answers --version and pings a local engine
(tests/peers/xmlrpc_engine.py on 127.0.0.1) with HOME and the XDG folders in a
temporary folder, that its data goes to $XDG_DATA_HOME/pingtide and nothing is
written under the prefix, that the installed window program answers --help and
--version and says plainly when there is no display, that the bash
completion (in a plain bash, without the bash-completion package's helpers)
offers every command and option the programs document, and that the .deb that
CPack makes from the build holds what Debian expects (gzipped manual pages, a
machine-readable copyright file, a wrapped description, no needless
recommendations).

Usage: install_test.py --build DIR --source DIR --version TEXT
"""
import argparse
import glob
import gzip
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None
DESKTOP_ID = "example.pingtide.Pingtide"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def snapshot(root):
    """Every path under root with its kind, size, mode and modification time."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            seen[os.path.relpath(path, root)] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mode, st.st_mtime_ns)
    return seen


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


class Engine:
    """The test engine on a free loopback port."""

    def __init__(self):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(ARGS.source, "tests/peers/xmlrpc_engine.py")],
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            self.proc.kill()
            raise RuntimeError("the engine did not start: %r" % line)
        self.url = "http://127.0.0.1:%d/RPC2" % int(line.split()[1])

    def stop(self):
        """Ends the engine; returns the requests it recorded."""
        self.proc.terminate()
        out, _ = self.proc.communicate(timeout=30)
        return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


class InstalledPingtide(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="pingtide-install-")
        cls.stage = os.path.join(cls.tmp.name, "stage")
        cls.prefix = os.path.join(cls.stage, "usr")
        env = dict(os.environ, DESTDIR=cls.stage)
        run = subprocess.run(["cmake", "--install", ARGS.build, "--prefix", "/usr"],
                             env=env, capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + run.stdout + run.stderr)
        cls.gui = os.path.exists(os.path.join(ARGS.build, "pingtide"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def user_env(self, name):
        """A user of their own: HOME and every XDG folder in a fresh folder,
        no PINGTIDE_HOME, no display."""
        home = os.path.join(self.tmp.name, name)
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("PINGTIDE_HOME", "DISPLAY", "WAYLAND_DISPLAY",
                                                         "QT_QPA_PLATFORM")}
        env.update(HOME=home,
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_STATE_HOME=os.path.join(home, "state"),
                   XDG_DATA_DIRS=os.path.join(home, "no-system-data"))
        return home, env

    def run_installed(self, program, args, env):
        return subprocess.run([os.path.join(self.prefix, "bin", program)] + args, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)

    def test_files_are_where_the_desktop_looks(self):
        share = os.path.join(self.prefix, "share")
        expected = ["bin/pingtide-cli",
                    "share/man/man1/pingtide-cli.1.gz",
                    "share/bash-completion/completions/pingtide-cli",
                    "share/doc/pingtide/copyright",
                    "share/pingtide/Pingtide.html",
                    "share/pingtide/globegraphic.gif",
                    "share/pingtide/pingsites.txt"]
        if self.gui:
            expected += ["bin/pingtide",
                         "share/man/man1/pingtide.1.gz",
                         "share/applications/%s.desktop" % DESKTOP_ID,
                         "share/metainfo/%s.metainfo.xml" % DESKTOP_ID,
                         "share/icons/hicolor/scalable/apps/pingtide.svg"]
        for rel in expected:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, rel)), rel)
        # Manual pages are gzipped, nothing else of them lies beside.
        manuals = sorted(os.listdir(os.path.join(share, "man/man1")))
        self.assertEqual(manuals, ["pingtide-cli.1.gz", "pingtide.1.gz"] if self.gui else ["pingtide-cli.1.gz"])
        for name in manuals:
            with gzip.open(os.path.join(share, "man/man1", name), "rt") as f:
                self.assertTrue(f.readline().startswith(".TH PINGTIDE"), name)
        for program in ("pingtide-cli", "pingtide") if self.gui else ("pingtide-cli",):
            self.assertTrue(os.access(os.path.join(self.prefix, "bin", program), os.X_OK), program)
        if self.gui:
            for n in ICON_SIZES:
                path = os.path.join(share, "icons/hicolor/%dx%d/apps/pingtide.png" % (n, n))
                self.assertEqual(png_size(path), (n, n), path)
            with open(os.path.join(share, "applications/%s.desktop" % DESKTOP_ID)) as f:
                entry = dict(line.strip().split("=", 1) for line in f if "=" in line)
            self.assertEqual(entry["GenericName"], "Blog Pinger")
            self.assertEqual(entry["Exec"].split()[0], "pingtide")
            self.assertEqual(entry["Icon"], "pingtide")
            self.assertEqual(entry["Categories"], "Network;")
        # The build tree's marker stays in the build tree.
        self.assertEqual([p for p in snapshot(self.stage) if p.endswith("pingtide.portable")], [])

    def test_installed_cli_pings_and_writes_nothing_under_the_prefix(self):
        # The first start takes its engine list from the installed one: point
        # it at the local engine.
        engine = Engine()
        try:
            with open(os.path.join(self.prefix, "share/pingtide/pingsites.txt"), "w", newline="") as f:
                f.write(engine.url + "\r\n")
            before = snapshot(self.stage)
            home, env = self.user_env("pinger")

            version = self.run_installed("pingtide-cli", ["--version"], env)
            self.assertEqual((version.returncode, version.stdout), (0, "Pingtide %s\n" % ARGS.version))

            added = self.run_installed("pingtide-cli", ["blogs", "add", "http://blog.example.org/", "Tide Notes"], env)
            self.assertEqual(added.returncode, 0, added.stderr)
            ping = self.run_installed("pingtide-cli", ["ping"], env)
            self.assertEqual(ping.returncode, 0, ping.stdout + ping.stderr)
        finally:
            requests = engine.stop()

        self.assertEqual([r["params"] for r in requests], [["Tide Notes", "http://blog.example.org/"]])
        data = os.path.join(env["XDG_DATA_HOME"], "pingtide")
        with open(os.path.join(data, "pingsites.txt"), newline="") as f:
            self.assertEqual(f.read(), engine.url + "\r\n")
        self.assertTrue(os.path.isfile(os.path.join(data, "pingexpansion.dat")))
        self.assertTrue(os.listdir(os.path.join(data, "submitok")))
        # What the result pages refer to sits beside them.
        with open(os.path.join(data, "globegraphic.gif"), "rb") as a, \
                open(os.path.join(self.prefix, "share/pingtide/globegraphic.gif"), "rb") as b:
            self.assertEqual(a.read(), b.read())

        self.assertEqual(snapshot(self.stage), before)
        # Nothing but the XDG folders was made in the home folder.
        self.assertLessEqual(set(os.listdir(home)), {"data", "config", "cache", "state"})

    def test_window_program_answers_without_a_display(self):
        if not self.gui:
            self.skipTest("built without the window program")
        before = snapshot(self.stage)
        home, env = self.user_env("windowless")
        version = self.run_installed("pingtide", ["--version"], env)
        self.assertEqual((version.returncode, version.stdout), (0, "Pingtide %s\n" % ARGS.version))
        usage = self.run_installed("pingtide", ["--help"], env)
        self.assertEqual(usage.returncode, 0)
        self.assertIn("Usage: pingtide", usage.stdout)
        self.assertIn("pingtide-cli", usage.stdout)

        started = self.run_installed("pingtide", [], env)
        self.assertEqual(started.returncode, 1)
        self.assertEqual(started.stderr, "pingtide: no display found; the window program needs a desktop session "
                                         "(pingtide-cli works without one)\n")
        self.assertEqual(started.stdout, "")
        self.assertEqual(snapshot(self.stage), before)
        self.assertEqual(os.listdir(home), [])

    def test_metadata_passes_the_validators(self):
        run = subprocess.run([os.path.join(ARGS.source, "scripts/validate-install"), self.prefix],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_debian_package(self):
        """The .deb that scripts/package makes, made here from this build."""
        for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
            if not shutil.which(tool):
                self.skipTest(tool + " is not installed")
        out = os.path.join(self.tmp.name, "deb")
        run = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"),
                              "-B", out], capture_output=True, text=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        debs = glob.glob(os.path.join(out, "pingtide_*.deb"))
        self.assertEqual(len(debs), 1, os.listdir(out))
        deb = debs[0]

        control = subprocess.run(["dpkg-deb", "-f", deb], capture_output=True, text=True, check=True).stdout
        fields, last = {}, None
        for line in control.splitlines():
            if not line:
                continue
            if line.startswith(" "):
                fields[last] += "\n" + line
            else:
                last, value = line.split(":", 1)
                fields[last] = value.strip()
        # Only what the programs use; everything else comes with the libraries.
        self.assertEqual(fields["Recommends"], "xdg-utils")
        description = fields["Description"].split("\n")
        self.assertEqual(description[0], "tell blog search engines that your blogs have new posts")
        self.assertGreater(len(description), 2, description)
        for line in description:
            self.assertLessEqual(len(line), 80, line)

        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
        files = [line.split()[-1] for line in listing.splitlines()]
        manuals = sorted(f for f in files if "/share/man/" in f and not f.endswith("/"))
        self.assertEqual(manuals, (["./usr/share/man/man1/pingtide-cli.1.gz", "./usr/share/man/man1/pingtide.1.gz"]
                                   if self.gui else ["./usr/share/man/man1/pingtide-cli.1.gz"]))
        self.assertIn("./usr/share/doc/pingtide/copyright", files)

        unpacked = os.path.join(self.tmp.name, "deb-files")
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        for manual in manuals:
            with open(os.path.join(unpacked, manual), "rb") as f:
                data = f.read()
            # gzip -n: no file name and no time in the header.
            self.assertEqual((data[:2], data[3] & 0x08, data[4:8]), (b"\x1f\x8b", 0, b"\0\0\0\0"), manual)
            self.assertTrue(gzip.decompress(data).startswith(b".TH PINGTIDE"), manual)
        # The copyright file in the machine-readable format, MIT for every file.
        with open(os.path.join(unpacked, "usr/share/doc/pingtide/copyright")) as f:
            paragraphs = [dict(re.findall(r"(?m)^([A-Za-z-]+):[ \t]*(.*)$", p)) for p in f.read().split("\n\n")]
        self.assertEqual(paragraphs[0]["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(paragraphs[0]["Upstream-Name"], "Pingtide")
        files_paragraph = [p for p in paragraphs if p.get("Files") == "*"]
        self.assertEqual(len(files_paragraph), 1, paragraphs)
        self.assertEqual(files_paragraph[0]["License"], "MIT")
        self.assertTrue(files_paragraph[0].get("Copyright"))
        self.assertTrue(any(set(p) == {"License"} and p["License"] == "MIT" for p in paragraphs), paragraphs)
        with open(os.path.join(ARGS.source, "LICENSE")) as f:
            licence = f.read()
        self.assertIn("Permission is hereby granted, free of charge", licence)
        with open(os.path.join(unpacked, "usr/share/doc/pingtide/copyright")) as f:
            copyright_text = f.read()
        # The licence text of the file is the project's own, line for line.
        body = licence.split("\n\n", 2)[2].strip().split("\n")
        for line in body:
            self.assertIn(" " + line if line else " .", copyright_text.split("\n"))
        if self.gui:
            with open(os.path.join(unpacked, "usr/share/metainfo/%s.metainfo.xml" % DESKTOP_ID)) as f:
                self.assertIn("<project_license>MIT</project_license>", f.read())

    def complete(self, *words):
        """What the installed completion offers for the last word, in a bash
        that has read no start-up file (so no helper of the bash-completion
        package is there). words are split as bash splits them: "--x=v" is
        "--x", "=", "v"."""
        script = r'''
source "$1"; shift
complete -p pingtide-cli >/dev/null || exit 3
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
_pingtide_cli || exit 4
printf '%s\n' "${COMPREPLY[@]}"
'''
        folder = os.path.join(self.tmp.name, "completion-cwd")
        os.makedirs(os.path.join(folder, "drafts"), exist_ok=True)
        for name in ("blogs.opml", "my notes.txt"):
            open(os.path.join(folder, name), "w").close()
        run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash",
                              os.path.join(self.prefix, "share/bash-completion/completions/pingtide-cli"),
                              "pingtide-cli"] + list(words),
                             cwd=folder, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")},
                             capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        return set(line for line in run.stdout.split("\n") if line)

    def test_completion_offers_commands_options_and_values(self):
        if not shutil.which("bash"):
            self.skipTest("no bash")
        cases = [
            (("",), {"ping", "results", "history", "blogs", "engines", "import", "indexnow", "upgrade", "help"}),
            (("--",), {"--help", "--version"}),
            (("ping", "--f"), {"--fail-on", "--force"}),
            (("ping", "--fail-on", ""), {"any", "all", "none"}),
            (("ping", "--jobs", ""), set()),
            (("engines", ""), {"list", "add", "remove", "test", "--help"}),
            (("engines", "add", "--"), {"--kind", "--no-test"}),
            (("engines", "add", "--kind", ""), {"xmlrpc", "extended", "indexnow", "websub"}),
            (("engines", "list", "--"), {"--json"}),
            (("blogs", "re"), {"remove"}),
            (("history", "--"), {"--blog", "--engine", "--since", "--json", "--help"}),
            (("import", ""), {"blogs.opml", "my notes.txt", "drafts"}),
            (("import", "my"), {"my notes.txt"}),
            (("import", "--"), {"--help"}),
            (("ping", "--fail-on", "=", ""), {"any", "all", "none"}),
            (("ping", "--fail-on", "=", "a"), {"any", "all"}),
            (("ping", "--jobs", "=", ""), set()),
            (("ping", "--blog", "x", "--q"), {"--quiet"}),
            (("history", "--since", ""), set()),
            (("results", "--"), {"--clear", "--help"}),
            (("blogs", "add", ""), set()),
            (("blogs", "set", "--no"), {"--no-feed", "--no-indexnow-key"}),
            (("blogs", "add", "--feed", ""), set()),
            (("blogs", "list", "--"), {"--json"}),
            (("indexnow", ""), {"key", "--help"}),
            (("help", "hi"), {"history"}),
            (("upgrade", ""), {"--check", "--help"}),
        ]
        for words, offered in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words), offered)

    def test_completion_and_manual_cover_what_the_cli_documents(self):
        # Every command of the overview and every option of a command's help is
        # offered by the completion and described in the manual page.
        _, env = self.user_env("reader")
        overview = self.run_installed("pingtide-cli", ["--help"], env).stdout
        commands = re.findall(r"^  ([a-z]+) ", overview.split("Commands:", 1)[1], re.M)
        self.assertIn("ping", commands)
        with gzip.open(os.path.join(self.prefix, "share/man/man1/pingtide-cli.1.gz"), "rt") as f:
            manual = f.read().replace("\\-", "-")
        if not shutil.which("bash"):
            self.skipTest("no bash")
        offered_commands = self.complete("")
        for command in commands:
            with self.subTest(command=command):
                self.assertIn(command, offered_commands)
                # An entry of the manual's command list names it in bold.
                self.assertTrue(re.search(r"(?m)^(\.B[IR]? \"?|\\fB)%s\b" % command, manual),
                                "the manual has no entry for " + command)
                usage = self.run_installed("pingtide-cli", [command, "--help"], env).stdout
                # A command line of another command that the help shows is that command's.
                own = re.sub(r"pingtide-cli (?!%s\b)[a-z]+[^\n']*" % command, "", usage)
                options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", own)) - {"--help"}
                offered = self.complete(command, "--")
                for action in self.complete(command, "") - offered:
                    offered |= self.complete(command, action, "--")
                self.assertLessEqual(options, offered)
                for option in options:
                    self.assertIn(option, manual)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
