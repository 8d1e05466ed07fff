#!/usr/bin/python3
"""Independent DBF writer (python3-dbf) and reader (dbfread) for swdb's tests.

  dbf_oracle.py write PATH   writes the fixed table below with python3-dbf
  dbf_oracle.py codepage PATH
                             prints the code page that python3-dbf and then
                             dbfread (told no encoding) take from the file's
                             mark, one line each, then the first field of
                             every record as python3-dbf decodes it
  dbf_oracle.py read PATH    prints what dbfread reads from PATH:
      records: N
      last update: MM/DD/YY
      one line per field: name, type, length, decimals (tab-separated)
      one line per record, live records first, then the deleted ones:
      "live" or "deleted", then every field's stored bytes, tab-separated
Texts are CP437 in the files and UTF-8 on the output.
"""
import datetime
import sys

ROWS = [
    ('BBC', 9410.0, True, datetime.date(2026, 1, 5)),
    ('VOA\u00e4', 6040.5, False, None),
    ('R', -3.2, None, datetime.date(1999, 12, 31)),
    ('Radio "X", 1', 0.0, True, datetime.date(2000, 2, 29)),
]
DELETED = [1]


def write(path):
    import dbf
    table = dbf.Table(path, 'NAME C(12); FREQ N(7,1); ACTIVE L; DAY D',
                      dbf_type='db3', codepage='cp437')
    table.open(dbf.READ_WRITE)
    for row in ROWS:
        table.append(row)
    for number in DELETED:
        dbf.delete(table[number])
    table.close()


def read(path):
    from dbfread import DBF
    table = DBF(path, raw=True, encoding='cp437', load=True)
    header = table.header
    out = []
    out.append('records: %d' % header.numrecords)
    out.append('last update: %02d/%02d/%02d' % (header.month, header.day, header.year % 100))
    for field in table.fields:
        out.append('%s\t%s\t%d\t%d' % (field.name, field.type, field.length, field.decimal_count))
    for kind, records in (('live', table.records), ('deleted', table.deleted)):
        for record in records:
            out.append('\t'.join([kind] + [value.decode('cp437') for value in record.values()]))
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


def codepage(path):
    import dbf
    from dbfread import DBF
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    out = ['python3-dbf %s' % table.codepage.name,
           'dbfread %s' % DBF(path).encoding]
    for record in table:
        out.append(record[0].rstrip())
    table.close()
    sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))


if __name__ == '__main__':
    {'write': write, 'read': read, 'codepage': codepage}[sys.argv[1]](sys.argv[2])
