#!/usr/bin/env python3
"""Runs a command with its standard error on a pseudo-terminal.

usage: on_terminal.py LOG COMMAND [ARGS...]

Standard output is passed through and standard input is empty; what the
command writes to its terminal is saved in the file LOG. Exits with the
command's exit status.
"""
import os
import pty
import subprocess
import sys


def main():
    log, command = sys.argv[1], sys.argv[2:]
    master, slave = pty.openpty()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=sys.stdout, stderr=slave)
    os.close(slave)
    received = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the last writer of the terminal has gone
            break
        if not chunk:
            break
        received += chunk
    status = proc.wait()
    with open(log, "wb") as f:
        f.write(received)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
