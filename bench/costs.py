#!/usr/bin/env python3
"""What processes cost the machine over a while, read from /proc.

usage: costs.py SECONDS PID...
Per process prints "pid switches_per_s cpu_percent threads": context switches
(voluntary and not) and time on a CPU, summed over the threads that live at
both ends of the while (schedstat, nanoseconds).
"""
import os
import sys
import time


def sample(pid):
    tasks = {}
    base = f'/proc/{pid}/task'
    for tid in os.listdir(base):
        try:
            with open(f'{base}/{tid}/status') as f:
                status = dict(l.split(':', 1) for l in f if ':' in l)
            with open(f'{base}/{tid}/schedstat') as f:
                ns = int(f.read().split()[0])
        except OSError:
            continue
        switches = int(status['voluntary_ctxt_switches']) + int(status['nonvoluntary_ctxt_switches'])
        tasks[tid] = (switches, ns)
    return tasks


seconds = float(sys.argv[1])
pids = sys.argv[2:]
before = {p: sample(p) for p in pids}
t0 = time.monotonic()
time.sleep(seconds)
after = {p: sample(p) for p in pids}
took = time.monotonic() - t0
for p in pids:
    common = before[p].keys() & after[p].keys()
    sw = sum(after[p][t][0] - before[p][t][0] for t in common)
    ns = sum(after[p][t][1] - before[p][t][1] for t in common)
    print(f'{p} {sw / took:.2f} {100.0 * ns / 1e9 / took:.4f} {len(common)}')
