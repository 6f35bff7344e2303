#!/usr/bin/env python3
"""Reads the raw figures bench/run.sh left in OUT and prints the table.

usage: report.py OUT BPM...
"""
import os
import re
import statistics
import sys

out = sys.argv[1]
tempi = [int(b) for b in sys.argv[2:]]


def lines(name):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [l.split() for l in f if l.strip()]


def quantile(values, q):
    v = sorted(values)
    if not v:
        return float('nan')
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


rows = []  # (figure, pulsoro, baseline, ratio, target, verdict)


def row(figure, value, base, ratio, target, ok):
    rows.append((figure, value, base, ratio, target, 'met' if ok else 'MISSED'))


# 1. Tap to pixels.
lat = {}
for t in ('pulsoro', 'qt', 'xlib'):
    data = [(int(a), int(b)) for a, b in lines(f'latency-{t}.txt')]
    lat[t] = {
        'press': [a / 1000 for a, _ in data if a >= 0],
        'release': [b / 1000 for _, b in data if b >= 0],
        'lost': sum(1 for a, b in data if a < 0 or b < 0),
        'n': len(data),
    }
for edge in ('press', 'release'):
    p, q, x = (lat[t][edge] for t in ('pulsoro', 'qt', 'xlib'))
    for label, qq in (('median', 0.5), ('p99', 0.99)):
        vp, vq, vx = quantile(p, qq), quantile(q, qq), quantile(x, qq)
        row(f'tap to pixels, {edge} {label} (ms)', f'{vp:.3f}', f'Qt {vq:.3f}', f'{vp / vq:.2f}x', '<= 1.05x Qt',
            vp <= 1.05 * vq)
    vp, vx = quantile(p, 0.99), quantile(x, 0.99)
    row(f'tap to pixels, {edge} p99 vs Xlib (ms)', f'{vp:.3f}', f'Xlib {vx:.3f}', f'+{vp - vx:.3f} ms',
        '<= Xlib + 2 ms', vp - vx <= 2.0)
lost = {t: lat[t]['lost'] for t in lat}
counts = {t: lat[t]['n'] for t in lat}

# 2. Timing accuracy.
def accuracy(label, bpm):
    """Errors (measured - injected interval, ms) of one tempo's set, and the count injected."""
    presses = [int(l[0]) for l in lines(f'accuracy-{label}-{bpm}.presses')]
    injected = [(b - a) / 1000 for a, b in zip(presses, presses[1:])]
    trace = lines(f'accuracy-{label}-{bpm}.trace')
    measured = []
    if label == 'qt':
        # bench: tap at <ms> ms, server <ms> ms: intervals between its readings
        at = [int(l[l.index('at') + 1]) for l in trace]
        server = [int(l[l.index('server') + 1]) for l in trace]
        measured = [b - a for a, b in zip(at, at[1:])]
        srv = [b - a for a, b in zip(server, server[1:])]
    else:
        # pulsoro: tap at <ms> ms, interval <ms> ms, tempo <n>[, shown]; the
        # first is timed from the set before
        for l in trace[1:]:
            try:
                measured.append(int(l[l.index('interval') + 1]))
            except (ValueError, IndexError):
                measured.append(None)
        srv = []
    n = min(len(injected), len(measured))
    errors = [measured[i] - injected[i] for i in range(n) if measured[i] is not None]
    server_errors = [srv[i] - injected[i] for i in range(min(n, len(srv)))]
    jitter = max((abs(i - 60000 / bpm) for i in injected), default=float('nan'))
    return errors, len(injected), len(measured), server_errors, jitter


def share(errors, injected):
    return 100.0 * sum(1 for e in errors if abs(e) <= 1.0) / injected if injected else float('nan')


def bins(errors):
    b = {'<-1': 0, '[-1,-0.5)': 0, '[-0.5,0.5]': 0, '(0.5,1]': 0, '>1': 0}
    for e in errors:
        key = '<-1' if e < -1 else '[-1,-0.5)' if e < -0.5 else '[-0.5,0.5]' if e <= 0.5 else '(0.5,1]' if e <= 1 else '>1'
        b[key] += 1
    return b


def injected_of(label, bpm):
    presses = [int(l[0]) for l in lines(f'accuracy-{label}-{bpm}.presses')]
    return [(b - a) / 1000 for a, b in zip(presses, presses[1:])]


def ticks(errors, injected):
    """Taps whose reading is off the true interval's nearest millisecond by at most one tick."""
    return sum(1 for e, i in zip(errors, injected) if abs(round(e + i) - round(i)) <= 1)


tick = {'silent': [], 'playing': [], 'qt': []}
dist_lines = []
for bpm in tempi:
    base, base_n, _, server, _ = accuracy('qt', bpm)
    base_share = share(base, base_n)
    tick['qt'].append((bpm, ticks(base, injected_of('qt', bpm)), base_n))
    for label in ('silent', 'playing'):
        errors, n_inj, n_traced, _, jitter = accuracy(label, bpm)
        sh = share(errors, n_inj)
        row(f'timing {bpm} BPM, {label}: taps within 1 ms', f'{sh:.1f} % of {n_inj}', f'Qt {base_share:.1f} %',
            f'{sh / base_share:.2f}x', '>= 99 %', sh >= 99.0 and n_traced == n_inj)
        tick[label].append((bpm, ticks(errors, injected_of(label, bpm)), n_inj))
        mean = statistics.mean(errors) if errors else float('nan')
        dist_lines.append(
            f'  {label:8} {bpm:3} BPM  n={len(errors):3}  mean {mean:+.3f}  min {min(errors, default=0):+.3f}  '
            f'max {max(errors, default=0):+.3f}  ' + '  '.join(f'{k}:{v}' for k, v in bins(errors).items()) +
            f'  (injection jitter max {jitter * 1000:.0f} us)')
    mean = statistics.mean(base) if base else float('nan')
    dist_lines.append(
        f'  {"Qt":8} {bpm:3} BPM  n={len(base):3}  mean {mean:+.3f}  min {min(base, default=0):+.3f}  '
        f'max {max(base, default=0):+.3f}  ' + '  '.join(f'{k}:{v}' for k, v in bins(base).items()) +
        f'  (X server event time: ' + '  '.join(f'{k}:{v}' for k, v in bins(server).items()) + ')')

# 3. Start-up and peak RSS.
start = {}
for t in ('pulsoro', 'qt', 'qttext', 'xlib'):
    data = [(int(a), int(b)) for a, b in lines(f'startup-{t}.txt')]
    start[t] = ([a / 1000 for a, _ in data], [b / 1024 for _, b in data])
st, rt = (statistics.median(start['qttext'][i]) if start['qttext'][i] else float('nan') for i in (0, 1))
sp, sq, sx = (statistics.median(start[t][0]) if start[t][0] else float('nan') for t in ('pulsoro', 'qt', 'xlib'))
row(f'start-up to first frame, median of {len(start["pulsoro"][0])} (ms)', f'{sp:.1f}', f'Qt {sq:.1f}',
    f'{sp / sq:.2f}x', '<= 1.2x Qt', sp <= 1.2 * sq)
rp, rq, rx = (statistics.median(start[t][1]) if start[t][1] else float('nan') for t in ('pulsoro', 'qt', 'xlib'))
row('peak RSS after start-up, median (MiB)', f'{rp:.1f}', f'Qt {rq:.1f}', f'{rp / rq:.2f}x', '<= 1.15x Qt',
    rp <= 1.15 * rq)
row('start-up vs Qt widget that also paints a text (ms)', f'{sp:.1f}', f'Qt+text {st:.1f}', f'{sp / st:.2f}x',
    '(info)', True)
row('peak RSS vs Qt widget that also paints a text (MiB)', f'{rp:.1f}', f'Qt+text {rt:.1f}', f'{rp / rt:.2f}x',
    '(info)', True)

# 4. Playback.
fs_p = [int(l[0]) / 1000 for l in lines('firstsample-pulsoro.txt')]
fs_a = [int(l[0]) / 1000 for l in lines('firstsample-paplay.txt')]
mp, ma = statistics.median(fs_p) if fs_p else float('nan'), statistics.median(fs_a) if fs_a else float('nan')
row(f'play command to first sample, median of {len(fs_p)} (ms)', f'{mp:.1f}', f'paplay {ma:.1f}', f'{mp / ma:.2f}x',
    '<= 1.2x paplay', mp <= 1.2 * ma)
fs_w = [int(l[0]) / 1000 for l in lines('firstsample-pulsoro-warm.txt')]
if fs_w:
    mw = statistics.median(fs_w)
    row(f'  same, second play in the process, median of {len(fs_w)} (ms)', f'{mw:.1f}', f'paplay {ma:.1f}',
        f'{mw / ma:.2f}x', '(info)', True)
rss = [int(l[1]) for l in lines('rss-playing.txt') if len(l) > 1]
if rss:
    growth = (max(rss) - rss[0]) / 1024
    row(f'RSS growth while playing, {len(rss)} s (MiB)', f'{growth:.2f}', f'start {rss[0] / 1024:.1f} MiB',
        f'peak {max(rss) / 1024:.1f} MiB', '<= 4 MiB', growth <= 4.0)
# The program's own 1 ms timer probe: the longest lateness per second, for the
# seconds inside the window the bench wrote down.
def stalls(err, window):
    w = [float(l[0]) for l in lines(window)]
    if len(w) != 2 or not os.path.exists(os.path.join(out, err)):
        return []
    got = []
    for line in open(os.path.join(out, err), errors='replace'):
        m = re.match(r'pulsoro: stall ([0-9.]+) ms \(longest in the second before ([0-9.]+) ms\)', line)
        if m and w[0] + 1000 <= float(m.group(2)) <= w[1]:
            got.append(float(m.group(1)))
    return got
st_p, st_s = stalls('stalls-playing.err', 'stall-window-playing.txt'), stalls('stalls-silent.err', 'stall-window-silent.txt')
if st_p and st_s:
    row(f'GUI thread longest stall, timer probe, playing + taps ({len(st_p)} s) (ms)', f'{max(st_p):.2f}',
        f'silent + taps {max(st_s):.2f}', f'{max(st_p) / max(st_s):.2f}x', '<= 5 ms', max(st_p) <= 5.0)
ping = {k: lines(f'ping-{k}.txt') for k in ('qt-idle', 'pulsoro-idle', 'pulsoro-playing')}
if all(ping.values()):
    mx = {k: int(v[0][3]) / 1000 for k, v in ping.items()}
    p99 = {k: int(v[0][2]) / 1000 for k, v in ping.items()}
    row(f'GUI thread longest ping round, playing + taps ({ping["pulsoro-playing"][0][0]} pings) (ms)',
        f'{mx["pulsoro-playing"]:.2f}', f'Qt idle {mx["qt-idle"]:.2f}', f'{mx["pulsoro-playing"] / mx["qt-idle"]:.2f}x',
        '(info)', True)
    row('GUI thread ping p99, playing + taps (ms)', f'{p99["pulsoro-playing"]:.2f}', f'Qt idle {p99["qt-idle"]:.2f}',
        f'{p99["pulsoro-playing"] / p99["qt-idle"]:.2f}x', '(info)', True)
    row('GUI thread longest stall, idle (ms)', f'{mx["pulsoro-idle"]:.2f}', f'Qt idle {mx["qt-idle"]:.2f}',
        f'{mx["pulsoro-idle"] / mx["qt-idle"]:.2f}x', '(info)', True)

headers = ('figure', 'Pulsoro', 'baseline', 'ratio', 'target', '')
widths = [max(len(str(r[i])) for r in rows + [headers]) for i in range(len(headers))]
fmt = '  '.join('{:<%d}' % w for w in widths)
print(fmt.format(*headers))
print(fmt.format(*('-' * w for w in widths)))
for r in rows:
    print(fmt.format(*r))
print()
print(f'tap to pixels: {counts} taps, lost (no picture within 1 s) {lost}; '
      f'Xlib median press {quantile(lat["xlib"]["press"], 0.5):.3f} ms, p99 {quantile(lat["xlib"]["press"], 0.99):.3f} ms')
print('play to first sample (ms): Pulsoro first ' + ' '.join(f'{v:.1f}' for v in fs_p) + ', second ' +
      ' '.join(f'{v:.1f}' for v in fs_w) + ', paplay ' + ' '.join(f'{v:.1f}' for v in fs_a))
print(f'start-up, Xlib floor: median {sx:.1f} ms, peak RSS {rx:.1f} MiB')
print('timing, taps read within one clock tick of the true interval: ' + '; '.join(
    f'{label} ' + ' '.join(f'{b}:{k}/{n}' for b, k, n in v) for label, v in tick.items()))
print('timing error (measured - injected interval, ms) per tempo:')
print('\n'.join(dist_lines))
