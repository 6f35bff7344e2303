#!/usr/bin/env python3
"""Reads the raw figures bench/run.sh left in OUT and prints the table.

usage: report.py OUT QUICK LONG_PLAY_SECONDS BPM...
"""
import glob
import math
import os
import re
import statistics
import sys

out = sys.argv[1]
quick = sys.argv[2] == '1'
long_play = int(sys.argv[3])
tempi = [int(b) for b in sys.argv[4:]]
nan = float('nan')


def lines(name):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return []
    with open(path, errors='replace') as f:
        return [l.split() for l in f if l.strip()]


def quantile(values, q):
    v = sorted(values)
    if not v:
        return nan
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


def median(values):
    return statistics.median(values) if values else nan


def ratio(a, b):
    return f'{a / b:.2f}x' if b and not math.isnan(a) and not math.isnan(b) else '-'


rows = []  # (figure, pulsoro, baseline, ratio, target, verdict)
notes = []


def row(figure, value, base, rat, target, ok):
    verdict = 'info' if ok is None else ('met' if ok else 'MISSED')
    rows.append((figure, value, base, rat, target, verdict))


# --- Tap to pixels: xprobe tappixels lines "target input bpm press_us release_us at_us",
# targets 0 Pulsoro, 1 Qt, 2 Xlib, 3 the Qt widget that shows each new tempo,
# 4 the earlier build of BENCH_BASE when there was one.
names = ('pulsoro', 'qt', 'xlib', 'tempo', 'base')


def display_changes(taps):
    """Whether each tap changes the tempo display, by the program's rule, from the press times."""
    out_, last_at, last_beat = [], None, 0
    for l in taps:
        at = int(l[5])
        changed = False
        if last_at is not None:
            ms = (at - last_at) // 1000
            tempo = 60000 // ms if ms > 0 else last_beat
            changed = abs(tempo - last_beat) > last_beat * 0.05
            last_beat = tempo
        out_.append(changed)
        last_at = at
    return out_


for inp in ('mouse', 'space'):
    data = lines(f'pixels-{inp}.txt')
    raw = {t: [l for l in data if int(l[0]) == i] for i, t in enumerate(names)}
    by = {t: [(int(l[3]), int(l[4])) for l in raw[t]] for t in names}
    lost = {t: sum(1 for a, b in by[t] if a < 0 or b < 0) for t in names}
    for e, edge in enumerate(('press', 'release')):
        v = {t: [p[e] / 1000 for p in by[t] if p[e] >= 0] for t in names}
        for label, q in (('median', 0.5), ('p99', 0.99)):
            vp, vq, vx, vt, vb = (quantile(v[t], q) for t in names)
            row(f'tap to pixels, {inp} {edge} {label} (ms)', f'{vp:.3f}', f'Qt {vq:.3f}', ratio(vp, vq),
                '<= 1.05x Qt', vp <= 1.05 * vq)
            row(f'  same, vs the Qt widget that shows each tempo', f'{vp:.3f}', f'Qt+tempo {vt:.3f}', ratio(vp, vt),
                '', None)
            if v['base']:
                row(f'  same, the earlier build', f'{vb:.3f}', f'Qt {vq:.3f}', ratio(vb, vq), '', None)
        notes.append(f'tap to pixels, {inp} {edge}: Xlib floor median {quantile(v["xlib"], 0.5):.3f} ms, '
                     f'p99 {quantile(v["xlib"], 0.99):.3f} ms; max Pulsoro {max(v["pulsoro"], default=nan):.3f}, '
                     f'Qt {max(v["qt"], default=nan):.3f}, Xlib {max(v["xlib"], default=nan):.3f} ms')
    # The presses split by whether the tempo display changed with them.
    if raw['pulsoro'] and len(raw['pulsoro'][0]) > 5:
        qt_press = [a / 1000 for a, _ in by['qt'] if a >= 0]
        for t in ('pulsoro', 'tempo'):
            ch = display_changes(raw[t])
            for flag, text in ((True, 'that change the display'), (False, 'that leave it')):
                v = [a / 1000 for (a, _), c in zip(by[t], ch) if c == flag and a >= 0]
                who = 'Pulsoro' if t == 'pulsoro' else 'Qt+tempo'
                notes.append(f'tap to pixels, {inp} press, {who}, the {len(v)} taps {text}: median '
                             f'{quantile(v, 0.5):.3f} ms ({ratio(quantile(v, 0.5), quantile(qt_press, 0.5))} Qt), '
                             f'p99 {quantile(v, 0.99):.3f} ms ({ratio(quantile(v, 0.99), quantile(qt_press, 0.99))} Qt)')
    row(f'tap to pixels, {inp}: taps lost (no picture in 1 s)', f'{lost["pulsoro"]} of {len(by["pulsoro"])}',
        f'Qt {lost["qt"]}, Xlib {lost["xlib"]}, Qt+tempo {lost["tempo"]}', '-', '<= Qt',
        lost['pulsoro'] <= lost['qt'])

# --- Start-up and idle RSS: "startup_us peak_kb rss_kb".
start = {}
for t in ('pulsoro', 'qt', 'qttext', 'xlib'):
    d = lines(f'startup-{t}.txt')
    start[t] = {'ms': [int(l[0]) / 1000 for l in d], 'peak': [int(l[1]) / 1024 for l in d],
                'rss': [int(l[2]) / 1024 for l in d]}
if lines('startup-base.txt'):
    d = lines('startup-base.txt')
    start['base'] = {'ms': [int(l[0]) / 1000 for l in d], 'peak': [int(l[1]) / 1024 for l in d],
                     'rss': [int(l[2]) / 1024 for l in d]}
m = {t: {k: median(v) for k, v in start[t].items()} for t in start}
n_start = len(start['pulsoro']['ms'])
row(f'start-up to first frame, median of {n_start} (ms)', f'{m["pulsoro"]["ms"]:.1f}',
    f'Qt+text {m["qttext"]["ms"]:.1f}', ratio(m['pulsoro']['ms'], m['qttext']['ms']), '<= 1.05x Qt+text',
    m['pulsoro']['ms'] <= 1.05 * m['qttext']['ms'])
row('idle RSS 1 s after the first frame, median (MiB)', f'{m["pulsoro"]["rss"]:.1f}',
    f'Qt+text {m["qttext"]["rss"]:.1f}', ratio(m['pulsoro']['rss'], m['qttext']['rss']), '<= 1.05x Qt+text',
    m['pulsoro']['rss'] <= 1.05 * m['qttext']['rss'])
row('  start-up vs the text-less widget (floor) (ms)', f'{m["pulsoro"]["ms"]:.1f}', f'Qt {m["qt"]["ms"]:.1f}',
    ratio(m['pulsoro']['ms'], m['qt']['ms']), '', None)
row('  idle RSS vs the text-less widget (floor) (MiB)', f'{m["pulsoro"]["rss"]:.1f}', f'Qt {m["qt"]["rss"]:.1f}',
    ratio(m['pulsoro']['rss'], m['qt']['rss']), '', None)
if 'base' in m:
    row('  start-up vs the earlier build (ms)', f'{m["pulsoro"]["ms"]:.1f}', f'earlier {m["base"]["ms"]:.1f}',
        ratio(m['pulsoro']['ms'], m['base']['ms']), '<= 1.05x earlier', m['pulsoro']['ms'] <= 1.05 * m['base']['ms'])
    row('  idle RSS vs the earlier build (MiB)', f'{m["pulsoro"]["rss"]:.1f}', f'earlier {m["base"]["rss"]:.1f}',
        ratio(m['pulsoro']['rss'], m['base']['rss']), '<= 1.05x earlier',
        m['pulsoro']['rss'] <= 1.05 * m['base']['rss'])
row('  peak RSS of start-up, median (MiB)', f'{m["pulsoro"]["peak"]:.1f}', f'Qt+text {m["qttext"]["peak"]:.1f}',
    ratio(m['pulsoro']['peak'], m['qttext']['peak']), '', None)
xc = lines('xconnect.txt')
if xc:
    notes.append(f'start-up: one xcb connection opened and closed (what main() does before Qt starts) takes '
                 f'median {int(xc[0][0]) / 1000:.3f} ms, mean {int(xc[0][1]) / 1000:.3f} ms, the first '
                 f'{int(xc[0][2]) / 1000:.3f} ms, and leaves {int(xc[0][3])} KiB more RSS; '
                 f'Xlib floor start-up {m["xlib"]["ms"]:.1f} ms, RSS {m["xlib"]["rss"]:.1f} MiB; '
                 f'Pulsoro start-up spread {min(start["pulsoro"]["ms"], default=nan):.1f}-'
                 f'{max(start["pulsoro"]["ms"], default=nan):.1f} ms, Qt+text '
                 f'{min(start["qttext"]["ms"], default=nan):.1f}-{max(start["qttext"]["ms"], default=nan):.1f} ms')

# --- The dialog: first of a process against the bare widget's first
# QFileDialog ("shown_us rss_before_kb rss_after_kb"), then later ones.
fd = {t: lines(f'firstdialog-{t}.txt') for t in ('pulsoro', 'qt')}
fshow = {t: [int(l[0]) / 1000 for l in fd[t]] for t in fd}
fkeep = {t: [(int(l[2]) - int(l[1])) / 1024 for l in fd[t]] for t in fd}
if fshow['pulsoro'] and fshow['qt']:
    a, b = median(fshow['pulsoro']), median(fshow['qt'])
    row(f'first dialog: right click -> dialog mapped, median of {len(fshow["pulsoro"])} (ms)', f'{a:.2f}',
        f'Qt widget {b:.2f} ({len(fshow["qt"])})', ratio(a, b), '<= 1.1x Qt widget', a <= 1.1 * b)
    a, b = median(fkeep['pulsoro']), median(fkeep['qt'])
    row('  RSS the first dialog leaves, 1 s after Escape vs before the right click, median (MiB)', f'{a:+.2f}',
        f'Qt widget {b:+.2f}', '-', '', None)
    notes.append('first dialog shown (ms): Pulsoro ' + ' '.join(f'{v:.2f}' for v in fshow['pulsoro']) +
                 '; Qt widget ' + ' '.join(f'{v:.2f}' for v in fshow['qt']) + '. RSS it leaves (MiB): Pulsoro ' +
                 ' '.join(f'{v:+.2f}' for v in fkeep['pulsoro']) + '; Qt widget ' +
                 ' '.join(f'{v:+.2f}' for v in fkeep['qt']))
later = [int(l[1]) / 1000 for l in lines('cycles-later.txt')]
if later:
    row(f'later dialogs: right click -> mapped, median / p99 of {len(later)} (ms)',
        f'{quantile(later, 0.5):.2f} / {quantile(later, 0.99):.2f}', '-', '-', '', None)
    row(f'  same, the slowest of {len(later)} (ms)', f'{max(later):.2f}', '-', '-', '<= 5 ms', max(later) <= 5.0)
cr = lines('cycles-rss.txt')
if cr:
    g = (int(cr[0][1]) - int(cr[0][0])) / 1024
    row(f'RSS after {cr[0][2]} more dialogs vs after the first (MiB)', f'{g:+.2f}', '-', '-', '<= 3 MiB', g <= 3.0)
pinged = [(int(l[0]), int(l[0]) + int(l[1])) for l in lines('cycles-pinged.txt')]
pc = [(int(l[0]), int(l[1])) for l in lines('ping-cycles.txt')]
if pinged and pc:
    stalls = [max(((min(s + r, b) - max(s, a)) / 1000 for s, r in pc if s < b and s + r > a), default=nan)
              for a, b in pinged]
    stalls = [x for x in stalls if not math.isnan(x)]
    row(f'GUI stall (ping), right click -> mapped, longest of {len(stalls)} later dialogs (ms)',
        f'{max(stalls, default=nan):.2f}', '-', '-', '<= 5 ms', max(stalls, default=nan) <= 5.0)
    shown_p = [(b - a) / 1000 for a, b in pinged]
    notes.append(f'later dialogs with the ping probe on the main window: mapped after median '
                 f'{quantile(shown_p, 0.5):.2f} ms, slowest {max(shown_p):.2f} ms; stall median '
                 f'{quantile(stalls, 0.5):.2f} ms')

# --- Play to first sample: "first_sample_us" per run.
fs = {k: [int(l[0]) / 1000 for l in lines(f'firstsample-{k}.txt')] for k in ('pulsoro', 'pulsoro-second', 'paplay')}
mp, ms, ma = (median(fs[k]) for k in ('pulsoro', 'pulsoro-second', 'paplay'))
row(f'Return to first sample, first play of a process, median of {len(fs["pulsoro"])} (ms)', f'{mp:.2f}',
    f'paplay {ma:.2f} ({len(fs["paplay"])})', ratio(mp, ma), '<= 1.2x paplay', mp <= 1.2 * ma)
row(f'  same, second play in the process, median of {len(fs["pulsoro-second"])} (ms)', f'{ms:.2f}',
    f'paplay {ma:.2f}', ratio(ms, ma), '', None)
notes.append('play to first sample (ms): Pulsoro first ' + ' '.join(f'{v:.2f}' for v in fs['pulsoro']) +
             '; second ' + ' '.join(f'{v:.2f}' for v in fs['pulsoro-second']) + '; paplay ' +
             ' '.join(f'{v:.2f}' for v in fs['paplay']))

# --- GUI stalls over the play flow: pings "send_us rtt_us", steps from the marks.
steps = [('right click -> dialog shown', 'rightclick', 'shown'),
         ('dialog shown, name typed', 'shown', 'return'),
         ('Return -> first sample', 'return', 'sound'),
         ('first 3 s of sound', 'sound', 'played'),
         ('right click (stop) -> dialog shown', 'stopclick', 'stopshown'),
         ('dialog shown -> Escape -> 1 s after', 'stopshown', 'end')]
worst = {s[0]: [] for s in steps}
idle_floor = [int(l[1]) / 1000 for l in lines('ping-qt-idle.txt')]
for ping in sorted(glob.glob(os.path.join(out, 'ping-flow-*.txt'))):
    run = re.search(r'ping-flow-(\d+)', ping).group(1)
    pings = [(int(l[0]), int(l[1])) for l in lines(os.path.basename(ping))]
    for part in ('a', 'b'):
        marks = {l[0]: int(l[1]) for l in lines(f'flow-stall-{run}-{part}.txt')}
        for name, a, b in steps:
            if a in marks and b in marks:
                # The part of each unanswered wait that falls in the step; a
                # stall across a boundary is split, and the longest whole one
                # is shown on its own.
                got = [(min(s + r, marks[b]) - max(s, marks[a])) / 1000 for s, r in pings
                       if s < marks[b] and s + r > marks[a]]
                worst[name].append((max(got, default=nan), f'{run}{part}', len(got)))
floor = max(idle_floor, default=nan)
whole = []
for ping in sorted(glob.glob(os.path.join(out, 'ping-flow-*.txt'))):
    whole += [int(l[1]) / 1000 for l in lines(os.path.basename(ping))]
if whole:
    row(f'GUI stall (ping), longest anywhere in the flow, {len(whole)} pings (ms)', f'{max(whole):.2f}',
        f'Qt idle {floor:.2f}', ratio(max(whole), floor), '', None)
after_return = [x for name, _, _ in steps[2:] for x in worst[name] if not math.isnan(x[0])]
if after_return:
    top = max(after_return)
    row('GUI stall (ping), longest from Return to the end of each play (ms)', f'{top[0]:.2f}',
        f'Qt idle {floor:.2f}', ratio(top[0], floor), '<= 5 ms', top[0] <= 5.0)
for name, _, _ in steps:
    w = [x for x in worst[name] if not math.isnan(x[0])]
    if name == steps[0][0]:
        # The first right click of a process builds the dialog; the others
        # show the one it keeps.
        for which, part, target in (('the first of a process', 'a', False), ('later', 'b', True)):
            top = max((x for x in w if x[1].endswith(part)), default=(nan, '-', 0))
            row(f'GUI stall (ping), {name}, {which} (ms)', f'{top[0]:.2f}', f'Qt idle {floor:.2f}',
                ratio(top[0], floor), '<= 5 ms' if target else '', (top[0] <= 5.0) if target else None)
        continue
    top = max(w, default=(nan, '-', 0))
    row(f'GUI stall (ping), {name} (ms)', f'{top[0]:.2f}', f'Qt idle {floor:.2f}', ratio(top[0], floor), '<= 5 ms',
        top[0] <= 5.0)
    notes.append(f'stall, {name}: per play (first a, second b of a process) ' +
                 ', '.join(f'{r}: {v:.2f} ms of {n} pings' for v, r, n in worst[name]))

# --- Memory from idle, the long play.
long_marks = {l[0]: int(l[2]) / 1024 for l in lines('flow-long.txt') if len(l) > 2}
for l in lines('flow-long-mark.txt') + lines('flow-long-cycles.txt'):
    long_marks[l[0]] = int(l[2]) / 1024
size = lines('long-wav.txt')
span = f'+{long_play // 60} min' if long_play >= 60 else f'+{long_play} s'
label = {'idle': 'idle', 'shown': 'dialog open', 'playing1s': 'playing +1 s', 'playing-long': f'playing {span}',
         'played': 'playing, before the stop', 'end': 'after stop (Escape + 1 s)',
         'cycles': 'after the dialog cycles'}
for k, text in label.items():
    if k in long_marks:
        row(f'RSS {text} (MiB)', f'{long_marks[k]:.1f}', f'Qt+text idle {m["qttext"]["rss"]:.1f}',
            ratio(long_marks[k], m['qttext']['rss']), '', None)
if 'playing1s' in long_marks and 'playing-long' in long_marks:
    g = long_marks['playing-long'] - long_marks['playing1s']
    row(f'RSS growth while playing, +1 s to {span}, cold cache (MiB)', f'{g:.2f}', '-', '-', '<= 4 MiB', g <= 4.0)
if 'played' in long_marks and 'end' in long_marks:
    g = long_marks['end'] - long_marks['played']
    row('RSS a dialog keeps, after Escape vs before the right click (MiB)', f'{g:+.2f}', '-', '-', '<= 2 MiB',
        g <= 2.0)
if 'end' in long_marks and 'cycles' in long_marks:
    g = long_marks['cycles'] - long_marks['end']
    row('  RSS growth over the dialog cycles (MiB)', f'{g:+.2f}', '-', '-', '', None)
if size:
    real, alloc = int(size[0][0]), int(size[0][1])
    notes.append(f'long file: {real / 2**20:.1f} MiB, {alloc / 2**20:.1f} MiB on disk (no holes: '
                 f'{"yes" if alloc >= real else "NO"}), played from a cold page cache')

# --- Playing costs: costs.py lines "pid switches_per_s cpu_percent threads";
# the Pulsoro file: playing, silent, Qt idle, sound server, the reader process;
# paplay's: paplay, server. The program's figures hold its reader's.
cp, ca = lines('costs-pulsoro.txt'), lines('costs-paplay.txt')
if len(cp) == 5 and len(ca) == 2:
    sw_r, cpu_r = float(cp[4][1]), float(cp[4][2])
    sw_p, cpu_p = float(cp[0][1]) + sw_r, float(cp[0][2]) + cpu_r
    sw_a, cpu_a = float(ca[0][1]), float(ca[0][2])
    row('playing: context switches per second, with the reader', f'{sw_p:.1f}', f'paplay {sw_a:.1f}', ratio(sw_p, sw_a),
        '<= 1.2x paplay', sw_p <= 1.2 * sw_a)
    row('playing: CPU time (%), with the reader', f'{cpu_p:.3f}', f'paplay {cpu_a:.3f}', ratio(cpu_p, cpu_a), '<= 1.25x paplay',
        cpu_p <= 1.25 * cpu_a)
    row('  playing: of which the reader process, switches per second / CPU (%)', f'{sw_r:.1f} / {cpu_r:.3f}', '-', '-',
        '', None)
    row('  playing: sound server switches per second', f'{float(cp[3][1]):.1f}', f'paplay {float(ca[1][1]):.1f}',
        ratio(float(cp[3][1]), float(ca[1][1])), '', None)
    # What the server spends on converting what it is given.
    row('  playing: sound server CPU (%)', f'{float(cp[3][2]):.3f}', f'paplay {float(ca[1][2]):.3f}',
        ratio(float(cp[3][2]), float(ca[1][2])), '', None)
    row('idle: wake-ups (context switches) per second', f'{float(cp[1][1]):.2f}', f'Qt idle {float(cp[2][1]):.2f}',
        '-', '0', float(cp[1][1]) == 0.0)

# --- Timing accuracy, judged by clock ticks.
# presses: "offset BOOT-MONO" then "target press_us", targets 0 Qt, 1 silent, 2 playing.
late_lines = []
late_inject = []
no_server = set()
ticks_rows = {}
for bpm in tempi:
    pr = lines(f'accuracy-{bpm}.presses')
    if not pr:
        continue
    offset = int(pr[0][1])
    presses = {k: [int(l[1]) for l in pr[1:] if int(l[0]) == k] for k in range(3)}
    for k, label_ in enumerate(('qt', 'silent', 'playing')):
        raw_trace = lines(f'accuracy-{label_}-{bpm}.trace')
        # Tap lines; the program's input lines before each give its press's
        # X server time, the widget's tap lines carry it themselves.
        trace, server, last = [], [], None
        for l in raw_trace:
            if len(l) > 1 and l[1] == 'input' and 'server' in l:
                last = int(l[l.index('server') + 1])
            elif len(l) > 1 and l[1] == 'tap':
                trace.append(l)
                server.append(int(l[l.index('server') + 1]) if 'server' in l else last)
        at = [int(l[l.index('at') + 1]) for l in trace]
        p = presses[k]
        n = len(p)
        # Pulsoro's lines give its interval; the widget's, the clock it read.
        if label_ == 'qt':
            readings = [b - a for a, b in zip(at, at[1:])]
        else:
            readings = []
            for l in trace[1:]:
                try:
                    readings.append(int(l[l.index('interval') + 1]))
                except (ValueError, IndexError):
                    readings.append(None)
        true = [(b - a) / 1000 for a, b in zip(p, p[1:])]
        right = sum(1 for r, t in zip(readings, true) if r is not None and math.floor(t) <= r <= math.ceil(t))
        judged = len(true)
        lost = n - len(trace)
        ticks_rows[(label_, bpm)] = (right, judged, lost)
        # Read late: the clock the program read against the X server's time
        # of the event, both whole milliseconds (cut), so 3 ms or more means
        # surely later than 2 ms. Against the injection too, for info.
        if lost == 0:
            for i, (press, read, srv) in enumerate(zip(p, at, server)):
                if srv is None:
                    no_server.add(label_)
                elif read - offset // 1000 - srv >= 3:
                    late_lines.append((label_, bpm, i, read - offset // 1000 - srv))
                late = read - (press + offset) / 1000
                if late > 2.0:
                    late_inject.append((label_, bpm, i, late))
            if all(x is not None for x in server) and server:
                d = [x - (q + offset) / 1000 for x, q in zip(server, p)]
                notes.append(f'timing {bpm} BPM, {label_}: the X server stamps the presses '
                             f'{min(d):+.2f} to {max(d):+.2f} ms from their injection (whole ms, cut)')
for bpm in tempi:
    if ('qt', bpm) not in ticks_rows:
        continue
    qr, qn, ql = ticks_rows[('qt', bpm)]
    for label_ in ('silent', 'playing'):
        r, n, lost = ticks_rows[(label_, bpm)]
        row(f'timing {bpm} BPM, {label_}: readings on a right tick', f'{r} of {n}' + (f', {lost} lost' if lost else ''),
            f'Qt {qr} of {qn}' + (f', {ql} lost' if ql else ''), '-', '>= 99 %', n > 0 and r >= 0.99 * n and lost == 0)
for label_ in ('silent', 'playing', 'qt'):
    mine = [x for x in late_lines if x[0] == label_]
    inj = [x for x in late_inject if x[0] == label_]
    total = sum(ticks_rows[(label_, b)][1] + 1 for b in tempi if (label_, b) in ticks_rows)
    row(f'timing, {label_}: taps read > 2 ms after the X server\'s event time',
        'no server times' if label_ in no_server else f'{len(mine)} of {total}', '-', '-', '', None)
    row(f'  same, > 2 ms after the injected press', f'{len(inj)} of {total}', '-', '-', '', None)
if late_lines:
    notes.append('taps read > 2 ms after the X server\'s event time (target, BPM, tap, whole ms late): ' +
                 '; '.join(f'{a} {b} #{c} {d}' for a, b, c, d in late_lines[:80]) +
                 (' ...' if len(late_lines) > 80 else ''))

headers = ('figure', 'Pulsoro', 'baseline', 'ratio', 'target', '')
widths = [max(len(str(r[i])) for r in rows + [headers]) for i in range(len(headers))]
fmt = '  '.join('{:<%d}' % w for w in widths)
if quick:
    print('QUICK RUN (BENCH_QUICK=1): fewer taps, runs and tempi, a shorter play; not for the record')
print(fmt.format(*headers))
print(fmt.format(*('-' * w for w in widths)))
for r in rows:
    print(fmt.format(*r))
print()
for n_ in notes:
    print(n_)
