#!/usr/bin/env python3
"""Runs one command for bench/run.sh's strong-format measurements and prints
what it measured on one line.

The command gets a pseudo-terminal of its own as its controlling terminal,
where the passphrase is typed at each prompt once echo is off, as a person
would: Debian's age reads a passphrase only from /dev/tty. Its standard
input, output and error stay free for the files.

  strong.py time [--type PASS --prompts N] -- COMMAND...
      prints "WALL CPU MAXRSS": the seconds from the last passphrase typed
      (from the start when none is asked) to the exit, the processor seconds
      (user and system, from the kernel's account of the child) and the
      maximum resident set in KiB.

  strong.py stream --input FILE --rate MIB_PER_S [--type PASS --prompts N]
                   -- COMMAND...
      feeds FILE to the command's standard input no faster than the rate,
      reads its standard output, samples VmRSS in /proc every 5 ms and prints
      "MAXRSS FIRST LOW HIGH SAMPLES OUT": the maximum resident set, the
      resident set in the first sample after the first output byte, the
      lowest and highest in the samples from then until the input is all
      written (KiB), the number of those samples and the bytes of output.
The command's status must be 0; any other ends this script with status 1.
"""
import os
import select
import subprocess
import sys
import termios
import threading
import time

CHUNK = 65536


def start(command, stdin, stdout):
    master, slave = os.openpty()
    tty_name = os.ttyname(slave)

    def take_terminal():
        # After setsid, the first terminal a session leader opens becomes
        # its controlling terminal: /dev/tty for the child.
        os.close(os.open(tty_name, os.O_RDWR))

    child = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL,
                             start_new_session=True, preexec_fn=take_terminal)
    os.close(slave)
    return child, master


def type_passphrases(master, passphrase, prompts, running):
    """Types the passphrase at each prompt; returns when the last one is
    typed, with its time, or when the command has ended."""
    shown = b""
    typed = 0
    last = time.monotonic()
    while typed < prompts and running():
        ready, _, _ = select.select([master], [], [], 0.002)
        if ready:
            try:
                shown += os.read(master, 4096)
            except OSError:
                pass
        echo_off = not termios.tcgetattr(master)[3] & termios.ECHO
        if shown.count(b"assphrase") > typed and echo_off:
            os.write(master, passphrase.encode("utf-8") + b"\r")
            last = time.monotonic()
            typed += 1
    return last


def drain(master):
    # The terminal's output is read and dropped, so that a prompt or a
    # progress line never blocks the command.
    while True:
        try:
            if not os.read(master, 4096):
                return
        except OSError:
            return


def reap(child):
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s: status %d" % (child.args[0], child.returncode))
    return usage


def time_command(args):
    child, master = start(args.command, subprocess.DEVNULL, subprocess.DEVNULL)
    began = time.monotonic()
    if args.prompts:
        began = type_passphrases(master, args.type, args.prompts, lambda: child.poll() is None)
    threading.Thread(target=drain, args=(master,), daemon=True).start()
    usage = reap(child)
    wall = time.monotonic() - began
    print("%.4f %.4f %d" % (wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss))


def resident_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def stream_command(args):
    child, master = start(args.command, subprocess.PIPE, subprocess.PIPE)
    state = {"out": 0, "fed": False}
    samples = []  # (resident KiB, output bytes so far), while the input is fed

    def feed():
        pause = CHUNK / (args.rate * 1048576)
        try:
            with open(args.input, "rb") as source:
                while True:
                    block = source.read(CHUNK)
                    if not block:
                        break
                    child.stdin.write(block)
                    child.stdin.flush()
                    time.sleep(pause)
        except BrokenPipeError:
            pass
        state["fed"] = True
        child.stdin.close()

    def read():
        while True:
            block = child.stdout.read1(1 << 20)
            if not block:
                return
            state["out"] += len(block)

    def sample():
        while not state["fed"]:
            kib = resident_kib(child.pid)
            if kib is not None:
                samples.append((kib, state["out"]))
            time.sleep(0.005)

    threads = [threading.Thread(target=f, daemon=True) for f in (feed, read, sample)]
    for thread in threads:
        thread.start()
    if args.prompts:
        type_passphrases(master, args.type, args.prompts, lambda: not state["fed"])
    threading.Thread(target=drain, args=(master,), daemon=True).start()
    for thread in threads:
        thread.join()
    usage = reap(child)
    streaming = [kib for kib, out in samples if out > 0]
    if not streaming:
        sys.exit("no sample while the output was streaming")
    print("%d %d %d %d %d %d" % (usage.ru_maxrss, streaming[0], min(streaming), max(streaming),
                                 len(streaming), state["out"]))


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["time", "stream"])
    parser.add_argument("--type", default="")
    parser.add_argument("--prompts", type=int, default=0)
    parser.add_argument("--input")
    parser.add_argument("--rate", type=float, default=100.0)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    (time_command if args.mode == "time" else stream_command)(args)


main()
