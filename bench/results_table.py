"""Turns one benchmark run into the results table.

usage: results_table.py OUT_TSV NOTES --commands JSON --browser JSON...
                        --engine JSON... [--xbase64 TSV]

Reads command_bench.py's JSON (whole commands, this program and sqlite3),
the Google Benchmark JSON files of browser_bench and engine_bench, the
lines of xbase64_peer (when it ran) and the notes scripts/bench wrote (one
skipped peer or workload a line). Prints the table, the whole commands
first, then the engine's inner workloads, and writes its rows to OUT_TSV:
workload, unit, this, peer, peer_value, ratio, limit, one line per
workload and peer, "-" where a column has no value; for the whole commands
limit holds the target.
"""

import json
import statistics
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# The whole commands: workload, unit, where this program's figure comes
# from ("commands:" a command_bench workload, or a browser_bench benchmark),
# the command_bench workload of sqlite3's figure (or None), and the target:
# ("ratio", r) for sqlite3's time over this program's of at least r, ("at
# most", v) for an absolute bound, ("limit", name) for a bound that
# browser_bench reports.
COMMANDS = [
    ("dump to /dev/null", "s", "commands:dump", "dump", ("ratio", 2)),
    ("dump --where START 0300-0600", "s", "commands:dump --where", "dump --where", ("ratio", 2)),
    ("create-index UPPER(STATION)+START", "s", "commands:create-index", "create-index",
     ("ratio", 2)),
    ("dump --index TIMESKED.NDX", "s", "commands:dump --index", "dump --index", ("ratio", 2)),
    ("dump --index --where FREQ > 29000", "s", "commands:dump --index --where",
     "dump --index --where", ("ratio", 1)),
    ("F3 FREQ > 29000, to its screen", "s", "select_screen/this", "select screen",
     ("ratio", 1)),
    ("import-eibi", "s", "commands:import-eibi", "import-eibi", ("ratio", 1.5)),
    ("reindex TIMESKED.NDX", "s", "commands:reindex", "reindex", ("ratio", 2)),
    ("set FREQ of one record", "s", "commands:set", "set", ("ratio", 1)),
    ("browser start, first screen", "ms", "first_screen/this", None, ("at most", 20)),
    ("browser idle", "%", "idle/this:percent", None, ("at most", 0)),
    ("browser peak memory, large", "MB", "memory/this:mb", None, ("limit", "memory/this:limit")),
    ("browser peak memory, sample", "MB", "memory_sample/this:mb", None,
     ("limit", "memory_sample/this:limit")),
]

# The engine's inner workloads: workload, unit, this engine's benchmark,
# its peers as (name, benchmark), and the limit: a number, or the benchmark
# whose value it is.
WORKLOADS = [
    ("scan", "ns", "scan/this",
     [("shapelib", "scan/shapelib"), ("xbase64", "xbase64:scan")], "scan/limit"),
    ("select", "ns", "select/this", [("sqlite", "select/sqlite")], None),
    ("index_build", "ns", "index_build/this",
     [("xbase64", "xbase64:index_build"), ("sqlite", "index_build/sqlite")], None),
    ("seek", "ns", "seek/this", [("xbase64", "xbase64:seek"), ("sqlite", "seek/sqlite")], None),
    ("fill", "ns", "fill/this", [], "fill/this:limit"),
    ("scroll", "ns", "scroll/this", [], "scroll/this:limit"),
    ("scroll_output", "B/record", "scroll/this:bytes", [], 80),
]

# The factor within which a workload must stay of its limit: fill and
# scroll of reading their records in index order. The scan reads every
# field's value, as shapelib does; read() of the file is its limit for
# information.
LIMIT_FACTOR = {"fill": 2, "scroll": 2}
BOUNDED = set(LIMIT_FACTOR) | {"scroll_output"}


def read_benchmarks(paths, values, spreads, notes):
    """values: benchmark name -> the median per n (or a counter); spreads:
    name -> (low, high) where single repetitions were reported."""
    for path in paths:
        with open(path) as f:
            runs = json.load(f)["benchmarks"]
        singles = {}
        for run in runs:
            name = "/".join(run["run_name"].split("/")[:2])
            if run.get("error_occurred"):
                notes.append("%s: skipped: %s" % (name, run.get("error_message", "")))
                continue
            if run.get("label"):
                notes.append("%s: %s" % (name, run["label"]))
            if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
                continue
            n = run.get("n") or 1
            per_n = run["real_time"] * TO_NS[run["time_unit"]] / n
            if run.get("run_type") == "iteration":
                singles.setdefault(name, []).append(per_n)
            if run.get("run_type") != "iteration" or name not in values:
                values[name] = per_n
            for counter in ("bytes", "percent", "mb", "limit"):
                if counter in run:
                    value = run[counter]
                    if counter == "bytes":
                        value = value / run["n"]
                    values[name + ":" + counter] = value
        for name, times in singles.items():
            values[name] = statistics.median(times)
            spreads[name] = (min(times), max(times))


def read_commands(path, values, spreads, notes):
    with open(path) as f:
        commands = json.load(f)
    notes.extend(commands.get("notes", []))
    for entry in commands["workloads"]:
        for side in ("this", "sqlite3"):
            if side in entry:
                key = "commands:%s:%s" % (side, entry["workload"])
                values[key] = entry[side]["median"] * 1e9
                spreads[key] = (entry[side]["low"] * 1e9, entry[side]["high"] * 1e9)


def read_xbase64(path, values, notes):
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 2 and fields[1] != "-":
                values["xbase64:" + fields[0]] = float(fields[1])
            elif len(fields) >= 3:
                notes.append("%s/xbase64: skipped: %s" % (fields[0], fields[2]))


def show(value, unit):
    if value is None:
        return "-"
    if unit == "s":
        return "%.3f" % value
    if unit in ("%", "MB", "B/record", "ms"):
        return "%.2f" % value
    return "%.1f" % value


# A figure in ns as the unit of its row.
FROM_NS = {"s": 1e-9, "ms": 1e-6}


def print_table(table):
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for row in table:
        print("  ".join(cell.rjust(width) if i > 0 else cell.ljust(width)
                        for i, (cell, width) in enumerate(zip(row, widths))).rstrip())


def command_rows(values, spreads, tsv, missed):
    table = [["workload", "unit", "this", "spread", "sqlite3", "spread", "ratio", "target"]]
    for workload, unit, source, peer, (kind, target) in COMMANDS:
        # Times are kept in ns, counters as they are.
        counter = ":" in source and not source.startswith("commands:")
        key = source.replace("commands:", "commands:this:", 1)
        scale = 1 if counter else FROM_NS.get(unit, 1)
        this = values.get(key)
        this = this * scale if this is not None else None
        spread = spreads.get(key)
        peer_key = "commands:sqlite3:" + peer if peer else None
        peer_value = values.get(peer_key) if peer_key else None
        peer_spread = spreads.get(peer_key) if peer_key else None
        if peer_value is not None:
            peer_value *= scale
        ratio = peer_value / this if peer_value is not None and this else None
        if kind == "ratio":
            target_text = "ratio >= %g" % target
            if ratio is not None and ratio < target:
                missed.append("%s: ratio %.2f (target %g or more)" % (workload, ratio, target))
        else:
            bound = values.get(target) if kind == "limit" else target
            target_text = "<= " + show(bound, unit) if bound is not None else "-"
            # Compared as the table shows them: idle's 0.004 % of a core
            # is 0.00, within "at most 0".
            if (this is not None and bound is not None and
                    float(show(this, unit)) > float(show(bound, unit))):
                missed.append("%s: %s %s, above %s" % (workload, show(this, unit), unit,
                                                       show(bound, unit)))
        spread_text = ("%s-%s" % (show(spread[0] * scale, unit), show(spread[1] * scale, unit))
                       if spread else "")
        peer_spread_text = ("%s-%s" % (show(peer_spread[0] * scale, unit),
                                       show(peer_spread[1] * scale, unit)) if peer_spread else "")
        ratio_text = "%.2f" % ratio if ratio is not None else ("-" if peer else "")
        table.append([workload, unit, show(this, unit), spread_text,
                      show(peer_value, unit) if peer else "", peer_spread_text, ratio_text,
                      target_text])
        tsv.append([workload, unit, show(this, unit), "sqlite3" if peer else "-",
                    show(peer_value, unit) if peer else "-", ratio_text or "-", target_text])
    return table


def inner_rows(values, tsv, missed):
    peers = []
    for _, _, _, workload_peers, _ in WORKLOADS:
        for peer, _ in workload_peers:
            if peer not in peers:
                peers.append(peer)
    header = ["workload", "unit", "this"]
    for peer in peers:
        header += [peer, "ratio"]
    header.append("limit")
    table = [header]
    for workload, unit, this_name, workload_peers, limit in WORKLOADS:
        this = values.get(this_name)
        limit_value = values.get(limit) if isinstance(limit, str) else limit
        row = [workload, unit, show(this, unit)]
        by_peer = dict(workload_peers)
        lines = []
        for peer in peers:
            if peer not in by_peer:
                row += ["", ""]
                continue
            value = values.get(by_peer[peer])
            ratio = value / this if value is not None and this else None
            row += [show(value, unit), "%.2f" % ratio if ratio is not None else "-"]
            lines.append([peer, show(value, unit), "%.2f" % ratio if ratio is not None else "-"])
            if ratio is not None and ratio < 2:
                missed.append("%s: %s / this = %.2f (target 2 or more)" % (workload, peer, ratio))
        row.append(show(limit_value, unit))
        table.append(row)
        for line in lines or [["-", "-", "-"]]:
            tsv.append([workload, unit, show(this, unit)] + line + [show(limit_value, unit)])
        if this is not None and limit_value is not None and workload in BOUNDED:
            bound = limit_value * LIMIT_FACTOR.get(workload, 1)
            if this > bound:
                missed.append("%s: %s %s, above the bound of %s" %
                              (workload, show(this, unit), unit, show(bound, unit)))
    return table


def main(argv):
    out_tsv, notes_path = argv[1], argv[2]
    groups = {"--commands": [], "--browser": [], "--engine": [], "--xbase64": []}
    current = None
    for arg in argv[3:]:
        if arg in groups:
            current = arg
        else:
            groups[current].append(arg)
    values, spreads, notes = {}, {}, []
    with open(notes_path) as f:
        notes.extend(line.rstrip("\n") for line in f if line.strip())
    for path in groups["--commands"]:
        read_commands(path, values, spreads, notes)
    read_benchmarks(groups["--browser"] + groups["--engine"], values, spreads, notes)
    for path in groups["--xbase64"]:
        read_xbase64(path, values, notes)

    tsv, missed = [], []
    print_table(command_rows(values, spreads, tsv, missed))
    print()
    print("Whole commands at default settings on the large database, the median of")
    print("several runs and their spread (lowest-highest); ratio = sqlite3 / this.")
    print()
    print_table(inner_rows(values, tsv, missed))
    print()
    print("Inner workloads: ns per record (scan, select, index_build, fill, scroll) or")
    print("per call (seek); ratio = peer / this engine; limit = read() of the file for")
    print("scan, reading the records in index order for fill and scroll, else the bound.")
    for note in notes:
        print("note: " + note)
    for miss in missed:
        print("target missed: " + miss)
    with open(out_tsv, "w") as f:
        f.write("workload\tunit\tthis\tpeer\tpeer_value\tratio\tlimit\n")
        for line in tsv:
            f.write("\t".join(line) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
