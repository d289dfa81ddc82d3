"""Exec to the first painted window of a built program on the X server of DISPLAY.

first_paint.py BINARY_FOLDER PROGRAM XDOTOOL_MATCH [ARG...] starts the program five times
(each run ended before the next, after one warm-up run) and prints the median time from exec
until its window, found by `xdotool search --onlyvisible XDOTOOL_MATCH`, holds pixels that are
not the X server's black of a window nobody drew (read with xwd).
"""
import os
import signal
import statistics
import struct
import subprocess
import sys
import time


def window(match):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", *match.split()],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def painted(wid):
    dump = subprocess.run(["xwd", "-silent", "-id", wid], capture_output=True).stdout
    if len(dump) < 100:
        return False
    header = struct.unpack(">25I", dump[:100])
    header_size, colours = header[0], header[19]
    pixels = dump[header_size + colours * 12:]
    return any(pixels)


def run_once(binary, args, match):
    start = time.monotonic()
    child = subprocess.Popen([binary, *args], stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < 30:
            wid = window(match)
            if wid and painted(wid):
                return time.monotonic() - start
        raise RuntimeError("no painted window")
    finally:
        child.send_signal(signal.SIGTERM)
        child.wait()


def main():
    folder, program, match, *args = sys.argv[1:]
    binary = os.path.join(folder, program)
    run_once(binary, args, match)  # warm cache
    times = [run_once(binary, args, match) for _ in range(5)]
    print(f"{program}: median {statistics.median(times) * 1000:.0f} ms "
          f"(runs {', '.join(f'{t * 1000:.0f}' for t in times)} ms)")


main()
