"""kest schedule: turning the background update on and off, and its status."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from kest import WINDOWS, KestTestCase, test_program
from test_install import stamp_version

CONFIRMATION = ("Results: kest log    Status: kest schedule --status    "
                "Stop: kest schedule --off")
NO_SCHEDULE = "Schedule: none (turn on with: kest schedule)"
NOT_INSTALLED = ("kest: kest isn't installed yet. Run `kest install` first, so the schedule has "
                 "a fixed program to run")
UNIT = "kest-update"
NEEDS_MANAGER = ("kest: scheduling needs a systemd user manager, and systemctl was not found")


class ScheduleOptionsTest(KestTestCase):
    """Checks that come before any task is touched, on both platforms."""

    def setUp(self):
        super().setUp()
        self.env["HOME"] = self.temp  # no installed program here

    def test_bad_options(self):
        cases = [
            (["--every", "0"], "kest: --every must be between 1 and 1440 minutes"),
            (["--every", "1441"], "kest: --every must be between 1 and 1440 minutes"),
            (["--every", "-5"], "kest: --every must be between 1 and 1440 minutes"),
            (["--every", "5", "--status"], "kest: use only one of --every, --off and --status"),
            (["--off", "--status"], "kest: use only one of --every, --off and --status"),
            (["--every", "5", "--off"], "kest: use only one of --every, --off and --status"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.kest("schedule", *args)
                self.assertEqual((result.exit, result.stdout, result.stderr.splitlines()),
                                 (2, "", [message]))

    def test_every_must_be_a_decimal_number(self):
        for value in ["x", "0x10", "", "1e1"]:
            with self.subTest(value=value):
                result = self.kest("schedule", "--every", value)
                self.assertEqual(result.exit, 1)
                self.assertIn("is not a decimal number", result.stderr)

    @unittest.skipIf(WINDOWS, "the install folder under Wine is the prefix's, not the test's")
    def test_turning_on_needs_the_installed_program(self):
        for args in [[], ["--every", "1440"]]:
            with self.subTest(args=args):
                result = self.kest("schedule", *args)
                self.assertEqual((result.exit, result.stdout, result.stderr.splitlines()),
                                 (2, "", [NOT_INSTALLED]))


@unittest.skipIf(WINDOWS, "systemctl is the POSIX scheduler's tool")
class ScheduleWithoutManagerTest(KestTestCase):
    def setUp(self):
        super().setUp()
        install(self)
        runtime = os.path.join(self.temp, "runtime")
        os.makedirs(runtime)
        self.env.update(XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(self.temp, "config"))
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def test_without_systemctl_there_is_no_schedule(self):
        self.env["PATH"] = os.path.join(self.temp, "empty")
        cases = [
            (["--status"], 0, [NO_SCHEDULE], []),
            (["--off"], 0, [], ["No scheduled update to remove."]),
            ([], 1, [], [NEEDS_MANAGER]),
            (["--every", "5"], 1, [], [NEEDS_MANAGER]),
        ]
        for args, code, out, err in cases:
            with self.subTest(args=args):
                result = self.kest("schedule", *args)
                self.assertEqual((result.exit, result.stdout.splitlines(), result.stderr.splitlines()),
                                 (code, out, err))
        self.assertFalse(os.path.exists(os.path.join(self.temp, "config", "systemd")))

    @unittest.skipUnless(shutil.which("systemctl"), "systemctl is not installed")
    def test_without_a_user_manager_turning_on_fails_with_systemctls_text(self):
        result = self.kest("schedule", "--every", "5")
        self.assertEqual(result.exit, 2)
        self.assertRegex(result.stderr, r"^kest: cannot create the scheduled task 'Kest update': \S")
        self.assertEqual(result.stdout, "")
        result = self.kest("schedule", "--status")
        self.assertEqual((result.exit, result.stdout.splitlines()), (0, [NO_SCHEDULE]))


class ScheduleTest(KestTestCase):
    """Against a real systemd user manager (see KestTestCase.start_user_manager)."""

    def setUp(self):
        super().setUp()
        # The manager's own environment has no KEST_INDEX: what the runs
        # read, the service must carry.
        index = self.env.pop("KEST_INDEX")
        self.start_user_manager()
        self.env["KEST_INDEX"] = index
        install(self)

    def unit_file(self, unit, suffix):
        return os.path.join(self.config_home, "systemd", "user", unit + suffix)

    def verify(self, unit=UNIT):
        """systemd's own check of the unit files kest wrote."""
        result = self.run_program("systemd-analyze", "--user", "verify", self.unit_file(unit, ".service"),
                                  self.unit_file(unit, ".timer"))
        self.assertEqual((result.exit, result.stdout + result.stderr), (0, ""))

    def status(self):
        result = self.kest("schedule", "--status")
        self.assertEqual((result.exit, result.stderr), (0, ""))
        return result.stdout.splitlines()

    def test_on_status_pause_off(self):
        self.assertEqual(self.status(), [NO_SCHEDULE])

        result = self.kest("schedule", "--every", "1")
        self.assertEqual((result.exit, result.stdout), (0, ""))
        self.assertEqual(result.stderr.splitlines(), [
            "Scheduled `kest update` every minute, in the background while you're logged in.",
            CONFIRMATION])
        self.verify()
        self.assertEqual(self.status(), ["Schedule: kest update every minute"])

        result = self.kest("schedule", "--every", "010")
        self.assertEqual(result.exit, 0)
        self.assertEqual(self.status(), ["Schedule: kest update every 10 minutes"])

        result = self.kest("schedule")
        self.assertEqual(result.exit, 0)
        self.assertIn("every 15 minutes,", result.stderr)
        self.assertEqual(self.status(), ["Schedule: kest update every 15 minutes"])

        self.run_program("systemctl", "--user", "disable", "--now", UNIT + ".timer")
        self.assertEqual(self.status(), ["Schedule: kest update every 15 minutes (paused)"])

        result = self.kest("schedule", "--off")
        self.assertEqual((result.exit, result.stdout, result.stderr), (0, "", "Removed the scheduled update.\n"))
        self.assertFalse(os.path.exists(self.unit_file(UNIT, ".timer")))
        self.assertFalse(os.path.exists(self.unit_file(UNIT, ".service")))
        self.assertEqual(self.status(), [NO_SCHEDULE])
        result = self.kest("schedule", "--off")
        self.assertEqual((result.exit, result.stderr), (0, "No scheduled update to remove.\n"))

    def run_the_service_once(self):
        """Indexes a folder, schedules its update and runs it once; the run's
        log line must be there. Returns the folder."""
        root = os.path.join(self.temp, "notes")
        os.makedirs(root)
        with open(os.path.join(root, "a.txt"), "w", encoding="utf-8") as note:
            note.write("scheduled needle\n")
        self.assertEqual(self.kest("add", root).exit, 0)
        self.assertEqual(self.kest("schedule", "--every", "1").exit, 0)
        self.verify()
        # The timer's own first run is a minute away; start its service now,
        # as the timer would. A oneshot service's start returns after the run.
        started = self.run_program("systemctl", "--user", "start", UNIT + ".service")
        self.assertEqual(started.exit, 0, started.stderr)
        log = self.kest("log")
        self.assertEqual(log.exit, 0, log.stderr)
        self.assertRegex(log.stdout, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  OK  ")
        return root

    def test_the_service_runs_the_scheduled_update_that_log_and_status_show(self):
        root = self.run_the_service_once()
        status = self.kest("status")
        self.assertEqual(status.exit, 0, status.stderr)
        self.assertIn("Schedule: kest update every minute", status.stdout.splitlines())
        self.assertRegex(status.stdout, r"\nLast run: \d{4}-\d\d-\d\d \d\d:\d\d OK\n")
        self.assertIn("  Roots:   " + root, status.stdout)

        self.assertEqual(self.kest("schedule", "--off").stderr, "Removed the scheduled update.\n")
        self.assertFalse(os.path.exists(self.unit_file(UNIT, ".service")))

    def test_the_service_updates_the_index_the_data_folder_holds(self):
        # Without KEST_INDEX the index lies in the data folder, which the
        # manager's environment does not name: the service must carry it.
        self.env.pop("KEST_INDEX")
        data = os.path.join(self.temp, "data 100% $HOME 'q' \"x\" \\n")
        self.env["XDG_DATA_HOME"] = data
        self.run_the_service_once()
        self.assertTrue(os.path.isfile(os.path.join(data, "kest", "index.db")))
        self.assertFalse(os.path.exists(os.path.join(self.temp, ".local", "share", "kest")))

    def test_task_name_from_the_environment(self):
        self.env["KEST_TASK_NAME"] = "My 'kest' \"task\""
        self.assertEqual(self.kest("schedule", "--every", "1440").exit, 0)
        self.verify("my-kest-task-")
        self.assertFalse(os.path.exists(self.unit_file(UNIT, ".timer")))
        self.assertEqual(self.status(), ["Schedule: kest update every 1440 minutes"])
        self.env["KEST_TASK_NAME"] = ""
        self.assertEqual(self.status(), [NO_SCHEDULE])

        self.assertEqual(self.kest("uninstall").exit, 0)

    def test_task_names_up_to_the_longest_unit_file_name(self):
        # The unit's file and the temporary file it is written through must
        # fit a file name; past that no task can exist, and turning one on
        # is refused in words.
        for length in [235, 236, 240, 247, 248, 255, 256, 300]:
            with self.subTest(length=length):
                name = "k" * length
                self.env["KEST_TASK_NAME"] = name
                result = self.kest("schedule")
                if length <= 235:
                    self.assertEqual((result.exit, result.stderr.splitlines()[-1:]),
                                     (0, [CONFIRMATION]))
                    self.verify(name)
                    self.assertEqual(self.status(), ["Schedule: kest update every 15 minutes"])
                    self.assertEqual(self.kest("schedule", "--off").stderr,
                                     "Removed the scheduled update.\n")
                    continue
                self.assertEqual((result.exit, result.stdout, result.stderr.splitlines()), (2, "", [
                    f"kest: cannot create the scheduled task '{name}': the name is too long for a "
                    f"systemd unit ({length} characters, at most 235)"]))
                self.assertEqual(self.status(), [NO_SCHEDULE])
                result = self.kest("schedule", "--off")
                self.assertEqual((result.exit, result.stderr), (0, "No scheduled update to remove.\n"))
                self.assertEqual(os.listdir(os.path.join(self.config_home, "systemd", "user")), [])

    def test_uninstall_removes_the_units_when_the_manager_cannot_be_reached(self):
        self.assertEqual(self.kest("schedule").exit, 0)
        wants = os.path.join(self.config_home, "systemd", "user", "timers.target.wants",
                             UNIT + ".timer")
        self.assertTrue(os.path.lexists(wants))
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.temp, "nonexistent")
        self.assertEqual(self.status(), ["Schedule: kest update every 15 minutes"])
        result = self.kest("uninstall")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(result.stderr.splitlines()[0], "Removed the scheduled update.")
        for path in [wants, self.unit_file(UNIT, ".timer"), self.unit_file(UNIT, ".service")]:
            self.assertFalse(os.path.lexists(path), path)
        self.assertEqual(self.status(), [NO_SCHEDULE])

    def timer_state(self):
        enabled = self.run_program("systemctl", "--user", "is-enabled", UNIT + ".timer")
        active = self.run_program("systemctl", "--user", "is-active", UNIT + ".timer")
        return enabled.stdout.strip(), active.stdout.strip()

    def test_a_signal_that_ends_an_upgrade_leaves_the_schedule_as_it_was(self):
        self.assertEqual(self.kest("schedule").exit, 0)
        # The installed program runs, so the upgrade waits for it with the
        # task paused: the moment to send each signal.
        shutil.copy(test_program("kest_idle_probe"), self.installed)
        running = subprocess.Popen([self.installed], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(running.stdout.close)
        self.addCleanup(running.wait, 60)
        self.addCleanup(running.kill)
        self.assertEqual(running.stdout.readline().strip(), "ready")
        source = os.path.join(self.temp, "dist", "kest")
        os.makedirs(os.path.dirname(source))
        shutil.copy(os.environ["KEST_EXE"], source)
        stamp_version(source, "2.0.0")

        cases = [(signal.SIGINT, 130, False), (signal.SIGTERM, 143, False),
                 (signal.SIGHUP, 129, False), (signal.SIGTERM, 143, True)]
        for number, code, paused_by_user in cases:
            with self.subTest(signal=number.name, paused_by_user=paused_by_user):
                if paused_by_user:
                    self.run_program("systemctl", "--user", "disable", "--now", UNIT + ".timer")
                before = self.timer_state()
                upgrade = self.start(source, "install")
                self.assertEqual(upgrade.stderr.readline().strip(),
                                 "Waiting for a running kest command to finish...")
                self.assertEqual(self.timer_state(), ("disabled", "inactive"))
                upgrade.send_signal(number)
                _, errors = upgrade.communicate(timeout=60)
                self.assertEqual(self.timer_state(), before)
                self.assertEqual((upgrade.returncode, errors), (code, ""))
                self.assertEqual(before, ("disabled", "inactive") if paused_by_user
                                 else ("enabled", "active"))

    def stand_in_systemctl(self, stop_at):
        """A folder whose systemctl runs the real one for every call, but
        stops itself (SIGSTOP) once in the call whose verb and next word are
        `stop_at`: between the two halves of `enable --now` (enable, then
        start) or `disable --now`, or before anything else. The real one
        does both halves in a few milliseconds; stopped there, the stand-in
        is sure to be running when the signals come."""
        tools = os.path.join(self.temp, "tools")
        os.makedirs(tools, exist_ok=True)
        path = os.path.join(tools, "systemctl")
        with open(path, "w") as script:
            script.write(f"""#!/bin/sh
PATH='{self.env["PATH"]}'
[ "$2 $3" = '{stop_at}' ] || exec systemctl "$@"
if [ "$3" = --now ]; then
  systemctl "$1" "$2" -- "$5" || exit
  kill -STOP $$
  [ "$2" = enable ] && exec systemctl "$1" start -- "$5"
  exec systemctl "$1" stop -- "$5"
fi
kill -STOP $$
exec systemctl "$@"
""")
        os.chmod(path, 0o755)
        return dict(self.env, PATH=tools + ":" + self.env["PATH"])

    def stopped_systemctl(self, parent):
        """The pid of the stand-in systemctl once it has stopped itself, a child of `parent`."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and parent.poll() is None:
            for entry in os.listdir("/proc"):
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        text = stat.read()
                except OSError:
                    continue
                name = text[text.find("(") + 1:text.rfind(")")]
                state, ppid = text[text.rfind(")") + 2:].split()[:2]
                if name == "systemctl" and state == "T" and int(ppid) == parent.pid:
                    return int(entry)
            time.sleep(0.01)
        self.fail("systemctl never stopped: " + "".join(parent.communicate(timeout=60)))

    def test_a_signal_to_the_whole_process_group_never_leaves_the_schedule_half_on(self):
        """A terminal sends Ctrl+C and its hang-up to the whole foreground
        process group: systemctl finishes the work kest started it for, and
        kest ends as the signal asks once it has."""
        source = os.path.join(self.temp, "dist", "kest")
        os.makedirs(os.path.dirname(source))
        scheduled = [line + "\n" for line in [
            "Scheduled `kest update` every 15 minutes, in the background while you're logged in.",
            CONFIRMATION]]
        # What kest runs, where systemctl is when the signal comes, the
        # signal, kest's exit code and what it writes.
        cases = [
            ("install", "enable --now", signal.SIGINT, 130, []),
            ("install", "enable --now", signal.SIGTERM, 143, []),
            ("install", "enable --now", signal.SIGHUP, 129, []),
            ("install", "disable --now", signal.SIGINT, 130, []),
            ("schedule", "restart --", signal.SIGINT, 130, scheduled),
            ("schedule", "restart --", signal.SIGHUP, 129, scheduled),
        ]
        for n, (command, stop_at, number, code, errors) in enumerate(cases):
            with self.subTest(command=command, stop_at=stop_at, signal=number.name):
                if command == "install":
                    self.assertEqual(self.kest("schedule").exit, 0)
                    shutil.copy(os.environ["KEST_EXE"], source)
                    stamp_version(source, f"2.0.{n}")
                    args = [source, "install"]
                else:
                    self.assertEqual(self.kest("schedule", "--off").exit, 0)
                    args = [os.environ["KEST_EXE"], "schedule"]
                env = self.stand_in_systemctl(stop_at)
                kest = self.start(*args, env=env, process_group=0)
                stopped = self.stopped_systemctl(kest)
                os.killpg(kest.pid, number)
                try:
                    os.kill(stopped, signal.SIGCONT)
                except ProcessLookupError:
                    pass  # ended by the signal
                _, written = kest.communicate(timeout=60)
                self.assertEqual(self.timer_state(), ("enabled", "active"))
                self.assertEqual((kest.returncode, written.splitlines(True)), (code, errors))
                self.assertEqual(self.status(), ["Schedule: kest update every 15 minutes"])

    def test_a_timer_that_is_enabled_but_not_running_shows_how_to_turn_it_on(self):
        for every, turn_on in [("15", ["schedule"]), ("30", ["schedule", "--every", "30"])]:
            with self.subTest(every=every):
                self.assertEqual(self.kest("schedule", "--every", every).exit, 0)
                self.run_program("systemctl", "--user", "stop", UNIT + ".timer")
                self.assertEqual(self.timer_state(), ("enabled", "inactive"))
                self.assertEqual(self.status(), [
                    f"Schedule: kest update every {every} minutes (not running; turn on with: "
                    f"kest {' '.join(turn_on)})"])
                self.assertEqual(self.kest(*turn_on).exit, 0)
                self.assertEqual(self.timer_state(), ("enabled", "active"))
                self.assertEqual(self.status(), [f"Schedule: kest update every {every} minutes"])


def install(test):
    """Places the built program where kest install puts it, under a home of the test's own."""
    test.env["HOME"] = test.temp
    folder = os.path.join(test.temp, ".local", "lib", "kest")
    os.makedirs(folder)
    test.installed = os.path.join(folder, "kest")
    shutil.copy(os.environ["KEST_EXE"], test.installed)


if __name__ == "__main__":
    unittest.main()
