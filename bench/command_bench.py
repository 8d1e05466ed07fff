"""Whole commands as users run them, this program beside sqlite3.

usage: command_bench.py --swdb SWDB --list A22.CSV --work DIR --out JSON
                        [--sqlite3 SQLITE3] [--runs N] [--records N]

Builds the large database: the published list A22.CSV repeated up to
RECORDS - 1 rows, and one mark row after them (29999 kHz at 2359, the only
row above 29000 kHz and the last in TIMESKED order), imported with
"swdb import-eibi" into DIR/db (SWSKED.DBF, TIMESKED.NDX, SWSKED.NDX). The
same rows go into an on-disk sqlite3 database, DIR/sked.sqlite, with the
two indexes: taken from the data file itself (swdb dump --csv, back into
its CP437 bytes, the fields without their trailing blanks), so that both
programs hold the same bytes and order them alike.

Every workload then runs as a whole command at default settings, each
side RUNS times, the two sides taking turns, with the page cache written
back (sync) before each run; the medians and the spread (lowest and
highest) go to JSON. After the runs both sides are checked to give the
same rows (or the same order of records, for an index). Without sqlite3
the peer side is left out with a note.
"""

import argparse
import csv
import io
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

MARK_ROW = b"29999;2359-2400;;USA;Benchmark Mark;E;NAm;x;1;;\r\n"

# The SWSKED fields in their order; FREQ (N 8 1) is the only number.
FIELDS = ["START", "STOP", "FREQ", "STATION", "LANGUAGE", "TARGET", "DAYS", "SITE", "COUNTRY",
          "REMARKS"]
COLUMNS = "start, stop, freq, station, language, target, days, site, country, remarks"
SELECT_ALL = "SELECT rowid, " + COLUMNS + " FROM swsked"
SCHEMA = ("CREATE TABLE swsked(start TEXT, stop TEXT, freq REAL, station TEXT, language TEXT,"
          " target TEXT, days TEXT, site TEXT, country TEXT, remarks TEXT);")
INDEXES = ("CREATE INDEX timesked ON swsked(start, freq);"
           "CREATE INDEX swsked_station ON swsked(upper(station), start);")


def make_list(source, path, records):
    """The list repeated to records - 1 rows, then the mark row."""
    with open(source, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    header, rows = lines[0], [line for line in lines[1:] if line.strip()]
    with open(path, "wb") as out:
        out.write(header)
        written = 0
        while written < records - 1:
            take = rows[:records - 1 - written]
            out.writelines(take)
            written += len(take)
        out.write(MARK_ROW)


def run(command, stdout=subprocess.DEVNULL, stdin=None):
    """Runs a command; its exit status, its output when captured."""
    done = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE, stdin=stdin)
    if done.returncode != 0:
        sys.exit("command_bench: %s failed (%d): %s" %
                 (" ".join(command), done.returncode, done.stderr.decode(errors="replace")))
    return done.stdout


def timed(command, before=None):
    """Seconds one run of command takes, its output to /dev/null."""
    if before:
        before()
    os.sync()
    start = time.perf_counter()
    run(command)
    return time.perf_counter() - start


def sqlite_rows_csv(swdb, db, path):
    """The rows of the data file as sqlite3 imports them: CP437 bytes, the
    fields of each record without its number and deletion mark."""
    dump = run([swdb, "dump", "--csv", os.path.join(db, "SWSKED.DBF")], stdout=subprocess.PIPE)
    rows = csv.reader(io.StringIO(dump.decode("utf-8")))
    next(rows)
    with open(path, "w", encoding="cp437", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        for row in rows:
            writer.writerow(row[2:])


def normal_form(fields):
    """A record as both sides show it: fields without surrounding blanks,
    FREQ as a number with one decimal."""
    values = [field.strip() for field in fields]
    values[2] = "%.1f" % float(values[2])
    return tuple(values)


def swdb_rows(output):
    rows = []
    for line in output.decode("utf-8").splitlines():
        parts = line.split("\t")
        rows.append((int(parts[0]),) + normal_form(parts[2:]))
    return rows


def sqlite_rows(output):
    rows = []
    for line in output.decode("cp437").splitlines():
        parts = line.split("\t")
        rows.append((int(parts[0]),) + normal_form(parts[1:]))
    return rows


def swdb_key_records(output):
    return [int(line.split("\t", 1)[0]) for line in output.decode("utf-8").splitlines()]


def sqlite_records(output):
    return [int(line) for line in output.decode("ascii").splitlines()]


class Bench:
    def __init__(self, args):
        self.args = args
        self.swdb = os.path.abspath(args.swdb)
        self.db = os.path.join(args.work, "db")
        self.sqlite_db = os.path.join(args.work, "sked.sqlite")
        self.results = {"records": args.records, "runs": args.runs, "workloads": [], "notes": []}
        self.have_sqlite = shutil.which(args.sqlite3) is not None
        if not self.have_sqlite:
            self.results["notes"].append("peer sqlite3: not installed, skipped")

    def file(self, name):
        return os.path.join(self.db, name)

    def sqlite(self, sql, *options):
        return [self.args.sqlite3, "-batch", *options, self.sqlite_db, sql]

    def measure(self, name, this, peer=None, this_before=None, peer_before=None, agree=None):
        """Times both sides in turn; agree() checks them afterwards."""
        times = {"this": [], "sqlite3": []}
        for i in range(self.args.runs):
            if this:
                times["this"].append(timed(this(i), this_before))
            if peer and self.have_sqlite:
                times["sqlite3"].append(timed(peer(i), peer_before))
        entry = {"workload": name, "unit": "s"}
        for side, values in times.items():
            if values:
                entry[side] = {"median": statistics.median(values), "low": min(values),
                               "high": max(values)}
        if agree and (self.have_sqlite or not peer):
            problem = agree()
            entry["agree"] = problem is None
            if problem:
                self.results["notes"].append("%s: the two sides differ: %s" % (name, problem))
        self.results["workloads"].append(entry)
        print("%-22s" % name + "".join("  %s %.4f s" % (side, entry[side]["median"])
                                       for side in times if side in entry), flush=True)

    def same_rows(self, ours, theirs, ordered=True):
        a = swdb_rows(run(ours, stdout=subprocess.PIPE))
        b = sqlite_rows(run(theirs, stdout=subprocess.PIPE))
        if not ordered:
            a, b = sorted(a), sorted(b)
        if len(a) != len(b):
            return "%d rows against %d" % (len(a), len(b))
        for x, y in zip(a, b):
            if x != y:
                return "first difference: %r against %r" % (x, y)
        return None

    def same_order(self, index, sql):
        a = swdb_key_records(run([self.swdb, "keys", self.file(index)], stdout=subprocess.PIPE))
        b = sqlite_records(run(self.sqlite(sql), stdout=subprocess.PIPE))
        if a != b:
            first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            return "records in another order from entry %d on" % (first + 1)
        return None

    def import_list(self):
        list_path = os.path.join(self.args.work, "list.csv")
        make_list(self.args.list, list_path, self.args.records)
        rows_path = os.path.join(self.args.work, "rows.csv")
        os.makedirs(self.db, exist_ok=True)
        import_this = [self.swdb, "import-eibi", list_path, self.db]
        run(import_this)
        sqlite_rows_csv(self.swdb, self.db, rows_path)

        def fresh_sqlite():
            if os.path.exists(self.sqlite_db):
                os.remove(self.sqlite_db)

        self.measure(
            "import-eibi", lambda i: import_this,
            lambda i: [self.args.sqlite3, "-batch", self.sqlite_db, SCHEMA, ".mode csv",
                       ".import " + rows_path + " swsked", INDEXES],
            peer_before=fresh_sqlite,
            agree=lambda: self.same_rows([self.swdb, "dump", self.file("SWSKED.DBF")],
                                         self.sqlite(SELECT_ALL, "-tabs")))

    def workloads(self):
        dbf = self.file("SWSKED.DBF")
        where = "START >= [0300] .AND. START <= [0600]"
        self.measure(
            "dump", lambda i: [self.swdb, "dump", dbf], lambda i: self.sqlite(SELECT_ALL, "-tabs"),
            agree=lambda: self.same_rows([self.swdb, "dump", dbf], self.sqlite(SELECT_ALL, "-tabs")))
        sql_where = SELECT_ALL + " WHERE start >= '0300' AND start <= '0600'"
        self.measure(
            "dump --where", lambda i: [self.swdb, "dump", dbf, "--where", where],
            lambda i: self.sqlite(sql_where, "-tabs"),
            agree=lambda: self.same_rows([self.swdb, "dump", dbf, "--where", where],
                                         self.sqlite(sql_where, "-tabs"), ordered=False))
        self.measure(
            "create-index", lambda i: [self.swdb, "create-index", dbf, self.file("STATION.NDX"),
                                       "UPPER(STATION)+START"],
            lambda i: self.sqlite("DROP INDEX IF EXISTS station; "
                                  "CREATE INDEX station ON swsked(upper(station), start);"),
            agree=lambda: self.same_order(
                "STATION.NDX",
                "SELECT rowid FROM swsked INDEXED BY station ORDER BY upper(station), start"))
        index = self.file("TIMESKED.NDX")
        sql_order = SELECT_ALL + " ORDER BY start, freq"
        self.measure(
            "dump --index", lambda i: [self.swdb, "dump", dbf, "--index", index],
            lambda i: self.sqlite(sql_order, "-tabs"),
            agree=lambda: self.same_rows([self.swdb, "dump", dbf, "--index", index],
                                         self.sqlite(sql_order, "-tabs")))
        freq = ["--where", "FREQ > 29000"]
        sql_freq = SELECT_ALL + " WHERE freq > 29000 ORDER BY start, freq"
        self.measure(
            "dump --index --where", lambda i: [self.swdb, "dump", dbf, "--index", index] + freq,
            lambda i: self.sqlite(sql_freq, "-tabs"),
            agree=lambda: self.same_rows([self.swdb, "dump", dbf, "--index", index] + freq,
                                         self.sqlite(sql_freq, "-tabs")))
        # The browser's screen of the same selection (the browser's own time
        # comes from browser_bench): sqlite3's first 16 rows.
        self.measure("select screen", None, lambda i: self.sqlite(sql_freq + " LIMIT 16", "-tabs"))
        self.measure(
            "reindex", lambda i: [self.swdb, "reindex", dbf, index],
            lambda i: self.sqlite("REINDEX timesked;"),
            agree=lambda: self.same_order(
                "TIMESKED.NDX", "SELECT rowid FROM swsked INDEXED BY timesked ORDER BY start, freq"))
        # A key field of one record, in turn two values: the record and its
        # entry in TIMESKED move, journal and syncs included.
        values = ["9420.0", "9430.0"]
        self.measure(
            "set", lambda i: [self.swdb, "set", dbf, "12", "FREQ=" + values[i % 2]],
            lambda i: self.sqlite("UPDATE swsked SET freq = %s WHERE rowid = 12;" % values[i % 2]),
            agree=lambda: self.same_rows([self.swdb, "dump", dbf, "--index", index],
                                         self.sqlite(sql_order, "-tabs")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--swdb", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--sqlite3", default="sqlite3")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--records", type=int, default=296900)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    bench = Bench(args)
    bench.import_list()
    bench.workloads()
    with open(args.out, "w") as f:
        json.dump(bench.results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
