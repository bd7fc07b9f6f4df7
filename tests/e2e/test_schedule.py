"""kest schedule: turning the background update on and off, and its status."""

import os
import shutil
import unittest

from kest import WINDOWS, KestTestCase

CONFIRMATION = ("Results: kest log    Status: kest schedule --status    "
                "Stop: kest schedule --off")
NO_SCHEDULE = "Schedule: none (turn on with: kest schedule)"
NOT_INSTALLED = ("kest: kest isn't installed yet. Run `kest install` first, so the schedule has "
                 "a fixed program to run")
UNIT = "Kest\\x20update"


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

    def test_every_must_be_a_number(self):
        result = self.kest("schedule", "--every", "x")
        self.assertEqual(result.exit, 1)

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

    def test_without_systemctl_the_status_shows_no_schedule_after_the_failure(self):
        self.env["PATH"] = os.path.join(self.temp, "empty")
        result = self.kest("schedule", "--status")
        self.assertEqual((result.exit, result.stdout.splitlines(), result.stderr.splitlines()),
                         (0, [NO_SCHEDULE], ["kest: cannot start systemctl"]))
        for args in [[], ["--off"]]:
            with self.subTest(args=args):
                result = self.kest("schedule", *args)
                self.assertEqual((result.exit, result.stderr.splitlines()),
                                 (2, ["kest: cannot start systemctl"]))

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
        self.start_user_manager()
        install(self)

    def unit_file(self, unit, suffix):
        return os.path.join(self.config_home, "systemd", "user", unit + suffix)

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
        with open(self.unit_file(UNIT, ".service"), encoding="utf-8") as service:
            self.assertIn('ExecStart="%s" update --scheduled\n' % self.installed, service.read())
        self.assertEqual(self.status(), ["Schedule: kest update every minute"])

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

    def test_task_name_from_the_environment(self):
        self.env["KEST_TASK_NAME"] = "my 'kest' \"task\""
        self.assertEqual(self.kest("schedule", "--every", "1440").exit, 0)
        self.assertTrue(os.path.exists(self.unit_file("my\\x20\\x27kest\\x27\\x20\\x22task\\x22", ".timer")))
        self.assertFalse(os.path.exists(self.unit_file(UNIT, ".timer")))
        self.assertEqual(self.status(), ["Schedule: kest update every 1440 minutes"])
        self.env["KEST_TASK_NAME"] = ""
        self.assertEqual(self.status(), [NO_SCHEDULE])


def install(test):
    """Places the built program where kest install puts it, under a home of the test's own."""
    test.env["HOME"] = test.temp
    folder = os.path.join(test.temp, ".local", "lib", "kest")
    os.makedirs(folder)
    test.installed = os.path.join(folder, "kest")
    shutil.copy(os.environ["KEST_EXE"], test.installed)


if __name__ == "__main__":
    unittest.main()
