# interleave.py RUNS WARMUP 'COMMAND A' 'COMMAND B': runs A and B in turn, WARMUP pairs first that
# are not counted, then RUNS pairs; prints both medians and the median of the pairs' ratios A/B.
# Pairs taken in turn share whatever else the machine is doing at that moment.
import os, shlex, statistics, sys, time

runs, warmup = int(sys.argv[1]), int(sys.argv[2])
a, b = shlex.split(sys.argv[3]), shlex.split(sys.argv[4])
null = os.open(os.devnull, os.O_WRONLY)

def once(argv):
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status = os.waitpid(pid, 0)
    took = time.perf_counter() - start
    if status != 0: sys.exit(f"failed: {shlex.join(argv)}")
    return took

ta, tb = [], []
for i in range(runs + warmup):
    x, y = once(a), once(b)
    if i >= warmup: ta.append(x); tb.append(y)
ma, mb = statistics.median(ta), statistics.median(tb)
ratio = statistics.median(x / y for x, y in zip(ta, tb))
shown = (lambda t: f"{t * 1e3:.2f} ms") if max(ma, mb) < 1 else (lambda t: f"{t:.3f} s")
print(f"morvane-cli median {shown(ma)}, curl median {shown(mb)}; ratio {ratio:.2f} (median of {runs} pairs)")
