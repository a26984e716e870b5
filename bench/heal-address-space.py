#!/usr/bin/env python3
"""The healing program's address space against the memory it uses.

    bench/heal-address-space.py [BUILD] [RESOLUTION] [TRIANGLES]

Writes a scan-like input of about TRIANGLES triangles (build/bin/HealBenchInputs,
75000 by default: bunny-sized), heals it at RESOLUTION (1000) with
build/bin/Orvath, sampling /proc/<pid>/status, and prints the virtual peak
(VmPeak), the resident peak (VmHWM) and their ratio, and the most threads seen.
Then heals it again under an address-space limit (RLIMIT_AS, as `ulimit -v` or
`prlimit --as` set it) of twice the resident peak and says whether that run
succeeded. Set OMP_NUM_THREADS to see how the figures grow with the threads of
the parallel loops; pin the cores with taskset on a shared machine."""
import os
import resource
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else 'build'
resolution = sys.argv[2] if len(sys.argv) > 2 else '1000'
triangles = sys.argv[3] if len(sys.argv) > 3 else '75000'
program = os.path.join(build, 'bin', 'Orvath')


def kib(value):
    return int(value.split()[0]) if value else 0


def heal(folder, limit=None):
    """Runs the program to its end: (exit status, VmPeak kB, VmHWM kB, threads)."""
    def limited():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, 'config'))
    run = subprocess.Popen([program, '--resolution', resolution, os.path.join(folder, 'scan.stl')],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=env, preexec_fn=limited)
    peak = hwm = threads = 0
    while run.poll() is None:
        try:
            with open(f'/proc/{run.pid}/status') as status:
                fields = dict(line.split(':', 1) for line in status)
            peak = max(peak, kib(fields.get('VmPeak')))
            hwm = max(hwm, kib(fields.get('VmHWM')))
            threads = max(threads, int(fields.get('Threads', '0')))
        except (OSError, ValueError):
            pass
        time.sleep(0.02)
    for name in os.listdir(folder):
        if '_heal_' in name:
            os.remove(os.path.join(folder, name))
    return run.returncode, peak, hwm, threads


with tempfile.TemporaryDirectory() as folder:
    subprocess.run([os.path.join(build, 'bin', 'HealBenchInputs'), 'scan', triangles, os.path.join(folder, 'scan.stl')],
                   check=True, stdout=subprocess.DEVNULL)
    status, peak, hwm, threads = heal(folder)
    print(f'resolution {resolution}, {triangles} triangles, OMP_NUM_THREADS={os.environ.get("OMP_NUM_THREADS", "-")}: '
          f'exit {status}, VmPeak {peak / 1048576:.2f} GiB, VmHWM {hwm / 1048576:.2f} GiB, '
          f'ratio {peak / max(hwm, 1):.2f}, threads {threads}')
    limit = 2 * hwm * 1024
    status, _, _, _ = heal(folder, limit)
    print(f'under an address-space limit of {limit / 2**30:.2f} GiB (twice the resident peak): exit {status}')
