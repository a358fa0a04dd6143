"""Drives Debian's age program, which reads a passphrase only from a terminal,
through a pseudo-terminal: the passphrase is typed once echo is off at each
prompt (twice when encrypting)."""
import os
import pty
import select
import termios
import time


def _echo_off(fd):
    return not termios.tcgetattr(fd)[3] & termios.ECHO


def run_age(args, passphrase, prompts):
    """Runs age with args, typing passphrase (str) at each of its prompts;
    returns its status and what it wrote on the terminal."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp("age", ["age"] + args)
        finally:
            os._exit(127)
    shown = b""
    typed = 0
    status = None
    while status is None:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                shown += os.read(master, 4096)
            except OSError:
                pass
        if typed < prompts and shown.count(b"assphrase") > typed and _echo_off(master):
            os.write(master, passphrase.encode("utf-8") + b"\r")
            typed += 1
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(code)
    os.close(master)
    return status, shown.decode("utf-8", "replace")


def age_encrypt(plain_path, cipher_path, passphrase, armor=False):
    args = ["-p"] + (["-a"] if armor else []) + ["-o", cipher_path, plain_path]
    return run_age(args, passphrase, 2)


def age_decrypt(cipher_path, plain_path, passphrase):
    return run_age(["-d", "-o", plain_path, cipher_path], passphrase, 1)
