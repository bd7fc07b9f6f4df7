"""Ctrl+C (SIGINT) and the shutdown notification (SIGTERM) during a command.

kest_cancel_probe builds its command tree with the program's own machinery:
"wait" is cancellable and returns 130 when its token is cancelled,
"wait --ignore N" is cancellable but sleeps N seconds whatever happens,
"sleep N" is synchronous.
"""

import signal
import time
import unittest

from kest import WINDOWS, KestTestCase, test_program

GRACE = 2.0
# Well below the probe's 30-second sleep, so an exit before it proves the
# grace period was enforced without the command's help.
LONG_SLEEP = "30"
ENFORCED_WITHIN = 20.0


@unittest.skipIf(WINDOWS, "Wine cannot deliver a console Ctrl+C or shutdown event to a program "
                          "started from a test")
class CancelSignalTest(KestTestCase):
    def interrupt(self, signal_number, *args):
        """Starts the probe, sends the signal once its action runs: (exit, seconds after)."""
        process = self.start(test_program("kest_cancel_probe"), *args)
        self.assertEqual(process.stdout.readline().strip(), "ready")
        sent = time.monotonic()
        process.send_signal(signal_number)
        exit_code = process.wait(timeout=60)
        return exit_code, time.monotonic() - sent

    def test_cooperative_command_returns_its_own_code_at_once(self):
        for signal_number in [signal.SIGINT, signal.SIGTERM]:
            with self.subTest(signal=signal_number.name):
                exit_code, elapsed = self.interrupt(signal_number, "wait")
                self.assertEqual(exit_code, 130)
                self.assertLess(elapsed, GRACE)

    def test_command_ignoring_its_token_is_ended_after_the_grace_period(self):
        for signal_number, expected in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
            with self.subTest(signal=signal_number.name):
                exit_code, elapsed = self.interrupt(signal_number, "wait", "--ignore", LONG_SLEEP)
                self.assertEqual(exit_code, expected)
                self.assertGreaterEqual(elapsed, GRACE * 0.9)
                self.assertLess(elapsed, ENFORCED_WITHIN)

    def test_command_returning_within_the_grace_period_keeps_its_code(self):
        exit_code, _ = self.interrupt(signal.SIGINT, "wait", "--ignore", "1")
        self.assertEqual(exit_code, 0)

    def test_synchronous_command_gets_the_default_handling(self):
        exit_code, _ = self.interrupt(signal.SIGINT, "sleep", LONG_SLEEP)
        self.assertEqual(exit_code, -signal.SIGINT)


if __name__ == "__main__":
    unittest.main()
