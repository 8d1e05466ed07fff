"""Turns one benchmark run into the results table.

usage: results_table.py OUT_TSV NOTES JSON... [--pool16m JSON] [--xbase64 TSV]

Reads the Google Benchmark JSON files of engine_bench and browser_bench
(--pool16m: engine_bench's run with a 16 MB pool, which the index_build and
seek rows show; the _64k rows show the default pool's run),
the lines of xbase64_peer (when it ran) and the notes scripts/bench wrote
(one skipped peer or workload a line), prints the table and writes its
rows to OUT_TSV: workload, unit, this, peer, peer_value, ratio, limit, one
line per workload and peer, "-" where a column has no value.
"""

import json
import sys

# workload, unit, this engine's benchmark, its peers as (name, benchmark),
# and the limit: a number, or the benchmark whose value it is.
WORKLOADS = [
    ("scan", "ns", "scan/this",
     [("shapelib", "scan/shapelib"), ("xbase64", "xbase64:scan")], "scan/limit"),
    ("select", "ns", "select/this", [("sqlite", "select/sqlite")], None),
    ("index_build", "ns", "pool16m:index_build/this",
     [("xbase64", "xbase64:index_build"), ("sqlite", "index_build/sqlite")], None),
    ("seek", "ns", "pool16m:seek/this",
     [("xbase64", "xbase64:seek"), ("sqlite", "seek/sqlite")], None),
    ("index_build_64k", "ns", "index_build/this",
     [("xbase64", "xbase64:index_build"), ("sqlite", "index_build/sqlite")], None),
    ("seek_64k", "ns", "seek/this",
     [("xbase64", "xbase64:seek"), ("sqlite", "seek/sqlite")], None),
    ("fill", "ns", "fill/this", [], "fill/this:limit"),
    ("scroll", "ns", "scroll/this", [], "scroll/this:limit"),
    ("scroll_output", "B/record", "scroll/this:bytes", [], 80),
    ("idle", "%", "idle/this:percent", [], 1),
    ("memory", "MB", "memory/this:mb", [], 16),
]

# The index workloads run with a 16 MB pool, which holds the whole index as
# SQLite's in-memory table does; the _64k rows repeat them with the default
# 64 KB pool (125 cache blocks for an index of about 12,000 blocks), where
# nearly every key reads and writes a block. They are shown for
# information and carry no ratio target.
INFORMATIONAL = {"index_build_64k", "seek_64k"}

# The factor within which a workload must stay of its limit: scan of
# read(), fill and scroll of reading their records in index order.
LIMIT_FACTOR = {"scan": 4, "fill": 2, "scroll": 2}
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def read_benchmarks(paths, values, notes):
    for prefix, path in paths:
        with open(path) as f:
            runs = json.load(f)["benchmarks"]
        # With repetitions only the medians count.
        if any(run.get("run_type") == "aggregate" for run in runs):
            runs = [run for run in runs if run.get("aggregate_name") == "median"]
        for run in runs:
            name = prefix + "/".join(run["run_name"].split("/")[:2])
            if run.get("error_occurred"):
                notes.append("%s: skipped: %s" % (name, run.get("error_message", "")))
                continue
            if run.get("label"):
                notes.append("%s: %s" % (name, run["label"]))
            n = run.get("n")
            if n:
                values[name] = run["real_time"] * TO_NS[run["time_unit"]] / n
            for counter in ("bytes", "percent", "mb", "limit"):
                if counter in run:
                    value = run[counter]
                    if counter == "bytes":
                        value = value / run["n"]
                    values[name + ":" + counter] = value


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
    if unit in ("%", "MB", "B/record"):
        return "%.2f" % value
    return "%.1f" % value


def main(argv):
    out_tsv, notes_path = argv[1], argv[2]
    json_paths, xbase64_path = [], None
    rest = argv[3:]
    while rest:
        if rest[0] == "--xbase64":
            xbase64_path, rest = rest[1], rest[2:]
        elif rest[0] == "--pool16m":
            json_paths.append(("pool16m:", rest[1]))
            rest = rest[2:]
        else:
            json_paths.append(("", rest[0]))
            rest = rest[1:]
    values, notes = {}, []
    with open(notes_path) as f:
        notes.extend(line.rstrip("\n") for line in f if line.strip())
    read_benchmarks(json_paths, values, notes)
    if xbase64_path:
        read_xbase64(xbase64_path, values, notes)

    peers = []
    for _, _, _, workload_peers, _ in WORKLOADS:
        for peer, _ in workload_peers:
            if peer not in peers:
                peers.append(peer)

    header = ["workload", "unit", "this"]
    for peer in peers:
        header += [peer, "ratio"]
    header.append("limit")
    table, tsv, missed = [header], [], []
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
            if ratio is not None and ratio < 2 and workload not in INFORMATIONAL:
                missed.append("%s: %s / this = %.2f (target 2 or more)" % (workload, peer, ratio))
        row.append(show(limit_value, unit))
        table.append(row)
        for line in lines or [["-", "-", "-"]]:
            tsv.append([workload, unit, show(this, unit)] + line + [show(limit_value, unit)])
        if this is not None and limit_value is not None:
            bound = limit_value * LIMIT_FACTOR.get(workload, 1)
            if this > bound:
                missed.append("%s: %s %s, above the bound of %s" %
                              (workload, show(this, unit), unit, show(bound, unit)))

    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.rjust(width) if i > 1 else cell.ljust(width)
                        for i, (cell, width) in enumerate(zip(row, widths))).rstrip())
    print()
    print("ns per record (scan, select, index_build, fill, scroll) or per call (seek);")
    print("ratio = peer / this engine; limit = read() of the file for scan, reading the")
    print("records in index order for fill and scroll, else the bound; index_build")
    print("and seek with a 16 MB pool that holds the index, the _64k rows with the")
    print("default 64 KB pool (for information).")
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
