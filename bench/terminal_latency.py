#!/usr/bin/env python3
"""How long a key takes to reach a terminal program and its answer to
reach the terminal, in tmux, for linesketch beside vim and a bare raw-mode
program, in one run.

    bench/terminal_latency.py [build/linesketch] [build/bench/raw_keys]
                              [KEYS] [COLUMNS] [ROWS]

One tmux server of its own holds the three programs, each in a window of
COLUMNS x ROWS cells (80 x 24 unless told). A control-mode client sends each
of them an arrow key in turn (Right, Left, Right, ...) and waits for the
pane's output: the time from the command that sends the key to the last
output the key brought (the output ends once 20 ms pass without any), for
KEYS keys each (200 unless told). Prints the median and the 90th percentile
of each. vim is Debian's (apt-get install vim), run without any vimrc on a
file of one long line, where an arrow key moves its cursor.
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
QUIET_S = 0.020  # the output a key brings has ended after this much silence
WARM_UP = 10
GOAL = "linesketch's median <= vim's"


def fail(message):
    print(f"terminal_latency: {message}", file=sys.stderr)
    sys.exit(1)


class Tmux:
    """A tmux server of its own and a control-mode client attached to it."""

    def __init__(self, directory, columns, rows):
        self.socket = f"linesketch-latency-{os.getpid()}"
        self.conf = os.path.join(directory, "tmux.conf")
        with open(self.conf, "w") as conf:
            conf.write("set -g status off\nset -g default-terminal tmux-256color\n")
        self.columns = columns
        self.rows = rows
        self.client = None
        self.pending = b""

    def run(self, *arguments):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.conf, *arguments],
                              check=True, capture_output=True, text=True).stdout

    def start(self, name, command):
        """A window running command; its pane's id."""
        first = self.client is None and not getattr(self, "started", False)
        self.started = True
        size = ["-x", str(self.columns), "-y", str(self.rows)]
        if first:
            self.run("new-session", "-d", "-s", "bench", "-n", name, *size, command)
        else:
            self.run("new-window", "-d", "-t", "bench", "-n", name, command)
            self.run("resize-window", "-t", f"bench:{name}", *size)
        return self.run("display", "-p", "-t", f"bench:{name}", "#{pane_id}").strip()

    def attach(self):
        self.client = subprocess.Popen(
            ["tmux", "-L", self.socket, "-f", self.conf, "-C", "attach", "-t", "bench"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.fd = self.client.stdout.fileno()
        self.send(f"refresh-client -C {self.columns}x{self.rows}")

    def send(self, command):
        self.client.stdin.write(command.encode() + b"\n")

    def lines(self, timeout):
        """The client's lines that come within timeout seconds, each with
        the time it was read."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                yield time.monotonic(), line
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return
            data = os.read(self.fd, 65536)
            if not data:
                fail("the tmux client ended")
            self.pending += data

    def drain(self, seconds=0.05):
        for _ in self.lines(seconds):
            pass

    def key_to_output(self, pane, key):
        """Seconds from sending key to the pane's last output it brought."""
        self.drain(0.005)
        sent = time.monotonic()
        self.send(f"send-keys -t {pane} {key}")
        last = None
        marker = f"%output {pane} ".encode()
        deadline = sent + 2.0
        while time.monotonic() < deadline:
            got = False
            wait = QUIET_S if last is not None else deadline - time.monotonic()
            for at, line in self.lines(wait):
                if line.startswith(marker):
                    last = at
                    got = True
                    break
            if not got and last is not None:
                return last - sent
        fail(f"no output from pane {pane} within 2 s of {key}")

    def stop(self):
        if self.client is not None:
            self.client.stdin.close()
            self.client.wait(timeout=5)
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def figures(samples):
    ordered = sorted(samples)
    return statistics.median(ordered), ordered[int(0.9 * (len(ordered) - 1))]


def main():
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/linesketch")
    raw = os.path.realpath(sys.argv[2] if len(sys.argv) > 2 else "build/bench/raw_keys")
    keys = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    columns = int(sys.argv[4]) if len(sys.argv) > 4 else 80
    rows = int(sys.argv[5]) if len(sys.argv) > 5 else 24
    for path in (binary, raw):
        if not os.access(path, os.X_OK):
            fail(f"{path} is not a program (build it with the bench preset)")
    vim = shutil.which("vim")
    if vim is None or shutil.which("tmux") is None:
        fail("needs tmux and vim (apt-get install tmux vim)")
    with tempfile.TemporaryDirectory() as directory:
        text = os.path.join(directory, "line.txt")
        with open(text, "w") as out:
            out.write("x" * 60 + "\n")
        tmux = Tmux(directory, columns, rows)
        try:
            programs = {
                "linesketch": tmux.start(
                    "linesketch",
                    f"cd '{directory}' && XDG_STATE_HOME='{directory}/state' "
                    f"exec '{binary}' --terminal"),
                "vim": tmux.start("vim", f"exec '{vim}' -u NONE -i NONE -N -n '{text}'"),
                "raw-mode program": tmux.start("raw", f"exec '{raw}'"),
            }
            time.sleep(1.5)
            tmux.attach()
            tmux.drain(0.5)
            samples = {name: [] for name in programs}
            for i in range(WARM_UP + keys):
                key = "Right" if i % 2 == 0 else "Left"
                for name, pane in programs.items():
                    took = tmux.key_to_output(pane, key)
                    if i >= WARM_UP:
                        samples[name].append(took)
        finally:
            tmux.stop()
    print(f"key to screen in tmux, {columns} x {rows}, {keys} keys each "
          f"(goal: {GOAL})")
    medians = {}
    for name, taken in samples.items():
        median, p90 = figures(taken)
        medians[name] = median
        print(f"  {name:18} median {median * 1000:.2f} ms, p90 {p90 * 1000:.2f} ms")
    met = medians["linesketch"] <= medians["vim"]
    print(f"  goal {'met' if met else 'NOT MET'}")


if __name__ == "__main__":
    main()
