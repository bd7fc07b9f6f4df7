"""kest install and kest uninstall on POSIX, with HOME and the XDG folders in
the test's own folder: the install folder (~/.local/lib/kest), the login
profile's PATH block, backups, and what uninstall leaves behind.

The Windows lane covers the installer and the registry PATH in its unit
tests: under Wine the install folder is the prefix's LocalAppData, which a
test cannot point elsewhere.
"""

import os
import shutil
import stat
import struct
import subprocess
import unittest

from kest import TIMEOUT, WINDOWS, KestTestCase, command_line, test_program

HINT_NEW_TERMINAL = "Open a new terminal, then run: kest add <folder>"
HINT_RUN = "Run: kest add <folder>"


def stamp_version(program, version):
    """Rewrites the version stamped into a copy of kest (its ".kest_version"
    ELF section), as a build of another version would carry it."""
    with open(program, "r+b") as f:
        data = f.read()
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

        def section(i):
            name, _type, _flags, _addr, offset, size = struct.unpack_from(
                "<IIQQQQ", data, shoff + i * shentsize)
            return name, offset, size

        _, names_offset, _ = section(shstrndx)
        for i in range(shnum):
            name, offset, size = section(i)
            end = data.index(b"\0", names_offset + name)
            if data[names_offset + name:end] == b".kest_version":
                text = version.encode()
                assert len(text) < size
                f.seek(offset)
                f.write(text + b"\0" * (size - len(text)))
                return
    raise AssertionError("no .kest_version section in " + program)


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


@unittest.skipIf(WINDOWS, "the install folder under Wine is the prefix's own LocalAppData")
class InstallTest(KestTestCase):

    def setUp(self):
        super().setUp()
        self.env.update(XDG_DATA_HOME="", XDG_CONFIG_HOME="",
                        XDG_RUNTIME_DIR=os.path.join(self.temp, "no-runtime"))
        self.env.pop("KEST_INDEX")
        self.use_home("home of o'brien")

    def use_home(self, name):
        """A new home folder of that name, and kest's folders in it."""
        self.home = os.path.join(self.temp, name)
        os.makedirs(self.home)
        self.env["HOME"] = self.home
        self.folder = os.path.join(self.home, ".local", "lib", "kest")
        self.installed = os.path.join(self.folder, "kest")
        self.index_folder = os.path.join(self.home, ".local", "share", "kest")

    def build(self, name, version=None, companions=()):
        """A folder holding a copy of the built kest, as a download would."""
        folder = os.path.join(self.temp, name)
        os.makedirs(folder)
        program = os.path.join(folder, "kest")
        shutil.copy2(os.environ["KEST_EXE"], program)
        if version:
            stamp_version(program, version)
        for companion in companions:
            with open(os.path.join(folder, companion), "w") as f:
                f.write(companion + " of " + name)
        return program

    def run_kest(self, program, *args):
        result = self.run_program(program, *args)
        self.assertEqual(result.stdout, "")
        return result

    def run_kest_bounded(self, program, *args):
        """run_kest for a command that might wait for good (on a FIFO, say):
        still running after the bound is the failure."""
        try:
            return self.run_kest(program, *args)
        except subprocess.TimeoutExpired:
            self.fail(f"kest {' '.join(args)} was still running after {TIMEOUT} s")

    def login_shell_finds(self, shell=("bash", "-lc")):
        return self.shell_finds(shell, PATH="/usr/bin:/bin")

    def shell_finds(self, shell, **env):
        """What a new shell of the test's user finds as kest, started with
        only the environment given, as a terminal or login would start it."""
        done = subprocess.run([*shell, "command -v kest"], capture_output=True, text=True,
                              env={"HOME": self.home, **env}, stdin=subprocess.DEVNULL,
                              timeout=60)
        return done.stdout.strip()

    def version_of(self, program):
        return self.run_kest(program, "--version").stdout

    def test_install_upgrade_and_uninstall_leave_nothing_behind(self):
        with open(os.path.join(self.home, ".profile"), "w") as f:
            f.write("export EDITOR=vi")  # no final line end
        first = self.build("dist-1", "1.0.0", ["README.txt"])

        result = self.run_kest(first, "install")
        self.assertEqual((result.exit, result.stderr.splitlines()), (0, [
            f"Installed kest 1.0.0 (2 files) to {self.folder}",
            f"Added {self.folder} to your PATH.",
            HINT_NEW_TERMINAL]))
        self.assertEqual(self.login_shell_finds(), self.installed)

        again = self.run_kest(self.installed, "install")
        self.assertEqual((again.exit, again.stderr.splitlines()), (0, [
            f"kest 1.0.0 is already installed at {self.installed}", HINT_RUN]))

        second = self.build("dist-2", "2.0.0+abc")
        upgrade = self.run_kest(second, "install")
        backup = os.path.join(self.folder, "backups", "1.0.0")
        self.assertEqual((upgrade.exit, upgrade.stderr.splitlines()), (0, [
            f"Backed up kest 1.0.0 to {backup}",
            f"Installed kest 2.0.0 (1 files) to {self.folder}",
            HINT_RUN]))
        self.assertEqual(sorted(os.listdir(backup)), ["README.txt", "kest"])
        self.assertEqual(sorted(os.listdir(self.folder)), [".startup-files", "backups", "kest"])

        # An index to delete, at its default place.
        notes = os.path.join(self.temp, "notes")
        os.makedirs(notes)
        self.assertEqual(self.run_kest(self.installed, "add", notes).exit, 0)
        self.assertTrue(os.path.exists(os.path.join(self.index_folder, "index.db")))

        gone = self.run_kest(self.installed, "uninstall", "--delete-index")
        self.assertEqual((gone.exit, gone.stderr.splitlines()), (0, [
            f"Removed {self.folder} from your PATH.",
            f"Deleted {self.folder} (including backups)",
            f"Deleted the index in {self.index_folder}"]))
        self.assertEqual(self.login_shell_finds(), "")
        left = {os.path.relpath(os.path.join(root, name), self.home): read(os.path.join(root, name))
                for root, _, files in os.walk(self.home) for name in files}
        # The start-up files kest made stay, empty.
        self.assertEqual(left, {".profile": "export EDITOR=vi", ".bashrc": "", ".zshenv": ""})

        twice = self.run_kest(first, "uninstall")
        self.assertEqual((twice.exit, twice.stderr), (0, ""))

    def test_every_shell_finds_the_installed_kest_and_the_users_files_stay(self):
        # An empty ~/.bash_profile makes bash skip ~/.profile; it must survive.
        mine = {".bash_profile": "", ".zprofile": "", ".bashrc": "alias l=ls\n"}
        for name, text in mine.items():
            with open(os.path.join(self.home, name), "w") as f:
                f.write(text)
        shells = [("bash", "-ic"), ("bash", "-lc"), ("sh", "-lc"), ("zsh", "-c")]
        self.assertEqual(self.run_kest(self.build("dist-1", "1.0.0"), "install").exit, 0)
        for shell in shells:
            self.assertEqual(self.login_shell_finds(shell), self.installed, shell)
        self.assertEqual(self.run_kest(self.installed, "uninstall").exit, 0)
        for shell in shells:
            self.assertEqual(self.login_shell_finds(shell), "", shell)
        for name, text in mine.items():
            self.assertEqual(read(os.path.join(self.home, name)), text, name)

    def test_without_systemctl_install_and_uninstall_go_on(self):
        self.env["PATH"] = os.path.join(self.temp, "empty")
        result = self.run_kest(self.build("dist-1", "1.0.0"), "install")
        self.assertEqual((result.exit, result.stderr.splitlines()), (0, [
            f"Installed kest 1.0.0 (1 files) to {self.folder}",
            f"Added {self.folder} to your PATH.",
            HINT_NEW_TERMINAL]))
        result = self.run_kest(self.installed, "uninstall")
        self.assertEqual((result.exit, result.stderr.splitlines()), (0, [
            f"Removed {self.folder} from your PATH.",
            f"Deleted {self.folder} (including backups)"]))
        self.assertEqual(self.login_shell_finds(), "")

    def test_the_next_install_clears_what_an_interrupted_one_left(self):
        # What kill -9 leaves at each stage: a half-built backup, a half-staged copy.
        self.assertEqual(self.run_kest(self.build("dist-1", "1.0.0"), "install").exit, 0)
        partial = os.path.join(self.folder, "backups", "1.0.0.partial")
        staging = os.path.join(self.folder, ".staging")
        for folder in (partial, staging):
            os.makedirs(folder)
            with open(os.path.join(folder, "kest"), "w") as f:
                f.write("half")
        result = self.run_kest(self.build("dist-2", "2.0.0"), "install")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), [".startup-files", "backups", "kest"])
        self.assertEqual(os.listdir(os.path.join(self.folder, "backups")), ["1.0.0"])
        self.assertIn("kest 2.0.0 is already installed",
                      self.run_kest(self.installed, "install").stderr)

    def test_install_waits_while_the_installed_program_runs(self):
        os.makedirs(self.folder)
        shutil.copy2(test_program("kest_idle_probe"), self.installed)
        running = subprocess.Popen([self.installed], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True)
        self.addCleanup(running.stdout.close)
        self.addCleanup(running.kill)
        self.assertEqual(running.stdout.readline().strip(), "ready")
        install = self.start(self.build("dist-2", "2.0.0"), "install")
        self.assertEqual(install.stderr.readline().strip(),
                         "Waiting for a running kest command to finish...")
        running.stdin.close()
        running.wait(timeout=60)
        _, errors = install.communicate(timeout=60)
        self.assertEqual(install.returncode, 0, errors)
        self.assertRegex(errors, r"Backed up kest unknown-\d{8}-\d{6} to ")

    def test_delete_index_keeps_what_the_user_put_beside_a_kest_index(self):
        mine = os.path.join(self.temp, "my data")
        os.makedirs(mine)
        with open(os.path.join(mine, "notes.txt"), "w") as f:
            f.write("mine")
        self.env["KEST_INDEX"] = os.path.join(mine, "kest.db")
        notes = os.path.join(self.temp, "notes")
        os.makedirs(notes)
        self.assertEqual(self.kest("add", notes).exit, 0)
        with open(os.path.join(mine, "update.log"), "w") as f:
            f.write("2026-01-01 OK\n")

        hint = self.kest("uninstall")
        self.assertEqual(hint.stderr.splitlines(),
                         [f"Your index is still in {mine} (use --delete-index to remove it)."])
        result = self.kest("uninstall", "--delete-index")
        self.assertEqual((result.exit, result.stderr.splitlines()),
                         (0, [f"Deleted the index in {mine}"]))
        self.assertEqual(os.listdir(mine), ["notes.txt"])

        # A folder of kest's files alone goes with them.
        os.remove(os.path.join(mine, "notes.txt"))
        self.assertEqual(self.kest("add", notes).exit, 0)
        self.assertEqual(self.kest("uninstall", "--delete-index").exit, 0)
        self.assertFalse(os.path.exists(mine))

    def test_delete_index_while_another_command_holds_it(self):
        self.assertEqual(self.run_kest(self.build("dist-1", "1.0.0"), "install").exit, 0)
        database = os.path.join(self.index_folder, "index.db")
        holder = subprocess.Popen(command_line(test_program("kest_writer_probe"), [database]),
                                  env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "open")

        result = self.run_kest(self.installed, "uninstall", "--delete-index")
        self.assertEqual((result.exit, result.stderr.splitlines()), (2, [
            f"Removed {self.folder} from your PATH.",
            f"Deleted {self.folder} (including backups)",
            f"kest: cannot delete {self.index_folder} (is another kest command running?): "
            f"another kest process is updating the index ({database}); try again when it finishes"]))
        self.assertTrue(os.path.exists(database))
        holder.stdin.close()
        self.assertEqual(holder.wait(timeout=60), 0)

    def test_odd_profile_files_stop_no_other_change(self):
        """A start-up file that cannot be read or written is named on one
        line; every other file is changed, the program goes in and out all
        the same, the odd file stays as it was, and a link stays a link."""

        def read_only_bashrc(home):
            bashrc = os.path.join(home, ".bashrc")
            with open(bashrc, "w") as f:
                f.write("alias l=ls\n")
            os.chmod(bashrc, 0o444)

        def dangling_link(make_folder):
            def make(home):
                if make_folder:
                    os.makedirs(os.path.join(home, "dotfiles"))
                os.symlink("dotfiles/profile", os.path.join(home, ".profile"))
            return make

        def fifo(name):
            return lambda home: os.mkfifo(os.path.join(home, name))

        def shape(path):
            if os.path.islink(path):
                return "a link to " + os.readlink(path)
            if os.path.isdir(path):
                return "a folder"
            if stat.S_ISFIFO(os.stat(path).st_mode):
                return "a FIFO"
            return oct(os.stat(path).st_mode & 0o777) + ": " + read(path)

        shells = [("bash", "-ic"), ("bash", "-lc"), ("sh", "-lc"), ("zsh", "-c")]
        every_shell = {" ".join(shell) for shell in shells}
        # name, make, odd file, install's problem, the shells that find kest
        # after install, uninstall's problem; "~" is the home folder. A shell
        # that reads a FIFO at start waits for a writer: those are not started.
        cases = [
            ("a read-only ~/.bashrc", read_only_bashrc, ".bashrc",
             "cannot write ~/.bashrc: permission denied", {"bash -lc", "sh -lc", "zsh -c"}, None),
            ("a folder at ~/.profile", lambda home: os.makedirs(os.path.join(home, ".profile")),
             ".profile", "cannot read ~/.profile: is a directory", {"bash -ic", "zsh -c"},
             "cannot read ~/.profile: is a directory"),
            ("a dangling link at ~/.profile", dangling_link(True), ".profile", None, every_shell,
             None),
            ("a link at ~/.profile into a missing folder", dangling_link(False), ".profile",
             "cannot write ~/.profile (a link to ~/dotfiles/profile): no such file or directory",
             {"bash -ic", "zsh -c"}, None),
            ("a FIFO at ~/.profile", fifo(".profile"), ".profile",
             "cannot read ~/.profile: is not a regular file", {"bash -ic", "zsh -c"},
             "cannot read ~/.profile: is not a regular file"),
            ("a FIFO at ~/.zshenv", fifo(".zshenv"), ".zshenv",
             "cannot read ~/.zshenv: is not a regular file", {"bash -ic", "bash -lc", "sh -lc"},
             "cannot read ~/.zshenv: is not a regular file"),
        ]
        readers = {".profile": {"bash -lc", "sh -lc"}, ".zshenv": {"zsh -c"}}
        program = self.build("dist", "1.0.0")
        for n, (name, make, odd, install_problem, finding, uninstall_problem) in enumerate(cases):
            with self.subTest(name):
                self.use_home(f"home {n}")
                folder = self.folder
                waiting = readers.get(odd, set())
                odd = os.path.join(self.home, odd)
                make(self.home)
                odd_shape = shape(odd)
                if odd_shape != "a FIFO":
                    waiting = set()
                started = [shell for shell in shells if " ".join(shell) not in waiting]

                def problem(text):
                    return [] if text is None else ["kest: cannot " + text.replace("~", self.home)]

                result = self.run_kest_bounded(program, "install")
                self.assertNotIn("Unhandled exception", result.stderr)
                added = [f"Added {folder} to your PATH.", HINT_NEW_TERMINAL]
                self.assertEqual((result.exit, result.stderr.splitlines()), (
                    0 if install_problem is None else 1,
                    [f"Installed kest 1.0.0 (1 files) to {folder}"] + (
                        added if install_problem is None else
                        problem(f"add {folder} to your PATH: " + install_problem))))
                self.assertEqual(shape(odd), odd_shape)
                self.assertEqual({" ".join(shell) for shell in started
                                  if self.shell_finds(shell) == self.installed},
                                 finding)

                result = self.run_kest_bounded(self.installed, "uninstall")
                self.assertNotIn("Unhandled exception", result.stderr)
                removed = [] if uninstall_problem is None else problem(
                    f"remove {folder} from your PATH: " + uninstall_problem)
                self.assertEqual((result.exit, result.stderr.splitlines()), (
                    0 if uninstall_problem is None else 1,
                    (removed or [f"Removed {folder} from your PATH."]) +
                    [f"Deleted {folder} (including backups)"]))
                self.assertFalse(os.path.exists(folder))
                self.assertEqual(shape(odd), odd_shape)
                for shell in started:
                    self.assertEqual(self.shell_finds(shell), "", shell)

    def test_a_second_install_finishes_once_the_file_can_be_written(self):
        bashrc = os.path.join(self.home, ".bashrc")
        with open(bashrc, "w") as f:
            f.write("alias l=ls\n")
        os.chmod(bashrc, 0o444)
        self.assertEqual(self.run_kest(self.build("dist-1", "1.0.0"), "install").exit, 1)
        self.assertEqual(self.shell_finds(("bash", "-ic")), "")
        os.chmod(bashrc, 0o644)
        result = self.run_kest(self.installed, "install")
        self.assertEqual((result.exit, result.stderr.splitlines()), (0, [
            f"kest 1.0.0 is already installed at {self.installed}",
            f"Added {self.folder} to your PATH.",
            HINT_NEW_TERMINAL]))
        self.assertEqual(self.shell_finds(("bash", "-ic")), self.installed)
        self.assertTrue(read(bashrc).startswith("alias l=ls\n# >>> kest PATH"))

    def test_a_new_zsh_finds_kest_wherever_zdotdir_points(self):
        """~/.zshenv, which zsh reads first, commonly sets ZDOTDIR for the
        files read after it; a zsh started with ZDOTDIR set reads
        $ZDOTDIR/.zshenv instead. Uninstall takes kest out of both, whatever
        ZDOTDIR says when it runs (a desktop launcher, bash): an upgrade
        between keeps what install wrote in mind."""
        mine = 'export ZDOTDIR="$HOME/.config/zsh"\n'
        zsh = ("zsh", "-ic")
        first = self.build("dist-1", "1.0.0")
        second = self.build("dist-2", "2.0.0")
        # name, ZDOTDIR set at install, at an upgrade (None: no upgrade), at uninstall
        cases = [
            ("set at both", True, None, True),
            ("set only at uninstall", False, None, True),
            ("set only at install", True, None, False),
            ("set at install, not at the upgrade or uninstall", True, False, False),
        ]
        for n, (name, at_install, at_upgrade, at_uninstall) in enumerate(cases):
            with self.subTest(name):
                self.use_home(f"zsh {n}")
                zdotdir = os.path.join(self.home, ".config", "zsh")
                os.makedirs(zdotdir)
                files = {os.path.join(self.home, ".zshenv"): mine,
                         os.path.join(zdotdir, ".zshenv"): "# mine\n"}
                for path, text in files.items():
                    with open(path, "w") as f:
                        f.write(text)

                def zdotdir_set(on):
                    self.env.pop("ZDOTDIR", None)
                    if on:
                        self.env["ZDOTDIR"] = zdotdir

                zdotdir_set(at_install)
                self.assertEqual(self.run_kest(first, "install").exit, 0)
                self.assertEqual(self.shell_finds(zsh), self.installed)
                if at_install:
                    self.assertEqual(self.shell_finds(zsh, ZDOTDIR=zdotdir), self.installed)
                if at_upgrade is not None:
                    zdotdir_set(at_upgrade)
                    upgrade = self.run_kest(second, "install")
                    self.assertEqual(upgrade.exit, 0)
                    self.assertIn(f"Installed kest 2.0.0 (1 files) to {self.folder}",
                                  upgrade.stderr)

                zdotdir_set(at_uninstall)
                result = self.run_kest(self.installed, "uninstall")
                self.assertEqual((result.exit, result.stderr.splitlines()), (0, [
                    f"Removed {self.folder} from your PATH.",
                    f"Deleted {self.folder} (including backups)"]))
                self.assertEqual(self.shell_finds(zsh), "")
                self.assertEqual(self.shell_finds(zsh, ZDOTDIR=zdotdir), "")
                for path, text in files.items():
                    self.assertEqual(read(path), text, path)
                # It reports only what it removed.
                self.assertEqual(self.run_kest(first, "uninstall").stderr, "")

    def test_install_says_why_path_cannot_hold_its_folder(self):
        self.use_home("a:b")
        result = self.run_kest(self.build("dist", "1.0.0"), "install")
        self.assertEqual((result.exit, result.stderr.splitlines()), (1, [
            f"Installed kest 1.0.0 (1 files) to {self.folder}",
            f"kest: cannot add {self.folder} to your PATH: "
            'PATH separates its folders with ":" and the path holds one']))
        self.assertEqual(os.listdir(self.home), [".local"])
        result = self.run_kest(self.installed, "uninstall")
        self.assertEqual((result.exit, result.stderr.splitlines()),
                         (0, [f"Deleted {self.folder} (including backups)"]))


if __name__ == "__main__":
    unittest.main()
