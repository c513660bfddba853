#!/usr/bin/env bash
# The whole command line on one large script, side by side with yardsticks,
# in one run: `cat` of the script to a file (reading and writing it, nothing
# more), Python's json.dumps of the script's text (only the escaping, timed
# inside Python, and a whole python3 process that reads, escapes and writes
# it), and `skill-convertor -js-script-path <script> -skill-name bench
# -no-ai > out.json`. Each round runs every command once, in turn; the
# figures are medians over the rounds; peak resident memory comes from one
# more run of each under /usr/bin/time. Then the 4 KB case: the
# converter against `cat` of the same file, many runs each (hyperfine -N
# when installed, else a loop of spawns timed in Python).
#
# Usage: bench/cli_e2e.sh [binary] [script MB] [rounds] [other binary]
#   (defaults: build-bench/skill-convertor, 32, 7; the other binary, an
#   older build for instance, is timed in the same rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build-bench/skill-convertor}")
mb=${2:-32}
rounds=${3:-7}
other=${4:+$(realpath "$4")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_script.py ordinary "$mb" > "$work/script.js"
head -c 4096 "$work/script.js" > "$work/small.js"

python3 - "$work" "$binary" "$rounds" "$other" <<'PY'
import os, shutil, statistics, subprocess, sys, time

work, binary, rounds, other = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
script = os.path.join(work, "script.js")
small = os.path.join(work, "small.js")
size = os.path.getsize(script)
python = shutil.which("python3")
cat = shutil.which("cat")

def run(argv, out):
    """Wall seconds of one process, its standard output written to `out`."""
    fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    # The previous run's output goes to disk first, so that writing it back
    # does not overlap this run.
    os.sync()
    began = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, fd, 1)])
    _, status = os.waitpid(pid, 0)
    took = time.perf_counter() - began
    os.close(fd)
    if status != 0:
        sys.exit("%s failed with status %d" % (argv[0], status))
    return took

def peak(argv, out):
    """Peak resident kB of one run, as /usr/bin/time -f %M reports it."""
    with open(out, "wb") as sink:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=sink,
                              stderr=subprocess.PIPE, text=True, check=True)
    return int(done.stderr.strip().splitlines()[-1])

def convert(program, path):
    return [program, "-js-script-path", path, "-skill-name", "bench", "-no-ai"]

escape_only = ("import json, sys, time\n"
               "text = open(sys.argv[1], encoding='utf-8', errors='surrogateescape').read()\n"
               "began = time.perf_counter(); json.dumps(text)\n"
               "print(time.perf_counter() - began)\n")
whole = ("import json, sys\n"
         "text = open(sys.argv[1], encoding='utf-8', errors='surrogateescape').read()\n"
         "sys.stdout.write(json.dumps(text))\n")
commands = [
    ("cat", [cat, script]),
    ("python3 json.dumps, whole process", [python, "-c", whole, script]),
    ("skill-convertor", convert(binary, script)),
]
if other:
    commands.append(("skill-convertor (other)", convert(other, script)))

out = os.path.join(work, "out.json")
walls = {name: [] for name, _ in commands}
escapes = []
for _ in range(rounds):
    for name, argv in commands:
        walls[name].append(run(argv, out))
    escapes.append(float(subprocess.run([python, "-c", escape_only, script],
                                        capture_output=True, text=True,
                                        check=True).stdout))

has_time = os.access("/usr/bin/time", os.X_OK)
peaks = {name: peak(argv, out) if has_time else None for name, argv in commands}

print("script: %d bytes (ordinary, %.1f MiB); medians of %d rounds"
      % (size, size / 2**20, rounds))
print("%-40s %9s %9s %11s" % ("", "wall ms", "MB/s", "peak RSS"))
def row(name, seconds, peak=None):
    print("%-40s %9.1f %9.0f %11s" % (name, seconds * 1e3, size / 1e6 / seconds,
                                       "%.1f MB" % (peak / 1024) if peak else ""))
row("cat", statistics.median(walls["cat"]), peaks["cat"])
row("python3 json.dumps, escaping only", statistics.median(escapes))
row("python3 json.dumps, whole process",
    statistics.median(walls["python3 json.dumps, whole process"]),
    peaks["python3 json.dumps, whole process"])
for name in ("skill-convertor", "skill-convertor (other)"):
    if name in walls:
        row(name, statistics.median(walls[name]), peaks[name])
print("memory bound: 2 x script + 20 MB = %.1f MB" % ((2 * size) / 2**20 + 20))

print()
print("4 KB script (%s):" % os.path.basename(small))
programs = [("skill-convertor", convert(binary, small))]
if other:
    programs.append(("skill-convertor (other)", convert(other, small)))
programs.append(("cat", [cat, small]))
means = {}
if shutil.which("hyperfine"):
    import json
    export = os.path.join(work, "hyperfine.json")
    subprocess.run(["hyperfine", "-N", "--warmup", "20", "-r", "300", "--style", "none",
                    "--output", os.path.join(work, "small.out"), "--export-json", export]
                   + [" ".join(argv) for _, argv in programs],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for (name, _), result in zip(programs, json.load(open(export))["results"]):
        means[name] = result["mean"]
    how = "hyperfine -N, 300 runs"
else:
    times = {name: [] for name, _ in programs}
    for _ in range(300):
        for name, argv in programs:
            times[name].append(run(argv, os.path.join(work, "small.out")))
    means = {name: statistics.mean(t) for name, t in times.items()}
    how = "spawned from Python, 300 runs"
for name, _ in programs:
    print("  %-28s %.2f ms (%.2f x cat)" % (name, means[name] * 1e3,
                                             means[name] / means["cat"]))
print("  (%s)" % how)
PY
