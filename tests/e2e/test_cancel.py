"""Ctrl+C and the shutdown notification during a command.

kest_cancel_probe builds its command tree with the program's own machinery:
"wait" is cancellable and returns 130 when its token is cancelled,
"wait --ignore MS" goes on MS milliseconds after its token is cancelled,
"sleep N" is synchronous.

Linux sends SIGINT and SIGTERM. Under Wine, Ctrl+C is typed into a
pseudo-terminal that Wine turns into the console's CTRL_C_EVENT; Wine has
no way to raise the shutdown notification.
"""

import os
import pty
import re
import select
import signal
import subprocess
import time
import unittest

from kest import WINDOWS, KestTestCase, command_line, test_program

GRACE = 2.0
# Far beyond the grace period, so an exit before it proves the grace period
# was enforced without the command's help.
LONG_SLEEP = "60"
LONG_IGNORE_MS = "60000"
ENFORCED_WITHIN = 30.0
# Far within the grace period.
SHORT_IGNORE_MS = "20"
NO_SHUTDOWN = "Wine cannot raise the shutdown notification"


class CancelSignalTest(KestTestCase):
    def interrupt(self, signal_number, *args):
        """Starts the probe, delivers the event once its action runs: (exit, seconds after)."""
        if WINDOWS:
            return self._interrupt_console(*args)
        process = self.start(test_program("kest_cancel_probe"), *args)
        self.assertEqual(process.stdout.readline().strip(), "ready")
        sent = time.monotonic()
        process.send_signal(signal_number)
        exit_code = process.wait(timeout=60)
        return exit_code, time.monotonic() - sent

    def _interrupt_console(self, *args):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        process = subprocess.Popen(command_line(test_program("kest_cancel_probe"), args),
                                   env=self.env, stdin=slave, stdout=slave, stderr=slave,
                                   start_new_session=True)
        os.close(slave)
        self.addCleanup(self._reap, process)
        self._read_console(master, process, until=lambda text: "ready" in text)
        sent = time.monotonic()
        os.write(master, b"\x03")
        self._read_console(master, process, until=lambda _: process.poll() is not None)
        return process.returncode, time.monotonic() - sent

    def _read_console(self, master, process, until):
        """Reads the console until `until(text)`; Wine draws it with escape sequences."""
        output = b""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", output).decode(errors="replace")
            if until(text):
                return
            if select.select([master], [], [], 0.1)[0]:
                try:
                    output += os.read(master, 4096)
                except OSError:  # the program closed the console
                    process.wait(timeout=60)
        self.fail("the probe did not get there: " + repr(output))

    def test_cooperative_command_returns_its_own_code(self):
        # The grace period would end a SIGTERM with 143.
        for signal_number in [signal.SIGINT, signal.SIGTERM]:
            with self.subTest(signal=signal_number.name):
                if WINDOWS and signal_number == signal.SIGTERM:
                    self.skipTest(NO_SHUTDOWN)
                exit_code, _ = self.interrupt(signal_number, "wait")
                self.assertEqual(exit_code, 130)

    def test_command_ignoring_its_token_is_ended_after_the_grace_period(self):
        for signal_number, expected in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
            with self.subTest(signal=signal_number.name):
                if WINDOWS and signal_number == signal.SIGTERM:
                    self.skipTest(NO_SHUTDOWN)
                exit_code, elapsed = self.interrupt(signal_number, "wait", "--ignore",
                                                    LONG_IGNORE_MS)
                self.assertEqual(exit_code, expected)
                self.assertGreaterEqual(elapsed, GRACE * 0.9)
                self.assertLess(elapsed, ENFORCED_WITHIN)

    def test_command_returning_within_the_grace_period_keeps_its_code(self):
        exit_code, _ = self.interrupt(signal.SIGINT, "wait", "--ignore", SHORT_IGNORE_MS)
        self.assertEqual(exit_code, 0)

    def test_synchronous_command_gets_the_default_handling(self):
        exit_code, elapsed = self.interrupt(signal.SIGINT, "sleep", LONG_SLEEP)
        self.assertLess(elapsed, ENFORCED_WITHIN)
        if not WINDOWS:  # Wine's default handler exits with 0, Windows' with 0xC000013A
            self.assertEqual(exit_code, -signal.SIGINT)


if __name__ == "__main__":
    unittest.main()
