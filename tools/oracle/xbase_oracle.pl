#!/usr/bin/perl
# Independent DBF writer and reader (DBD::XBase's XBase) and NDX reader
# (XBase::Index) for swdb's tests.
#
#   xbase_oracle.pl write PATH   writes the fixed table below
#   xbase_oracle.pl read PATH    prints "records: N", "last update: YYYY/M/D",
#                                then per record: record number, deletion flag
#                                (0 or 1) and the field values, tab-separated
#   xbase_oracle.pl keys PATH    every entry of the index in its order: record
#                                number, a tab, the key (numbers as %.17g),
#                                through XBase::Index's node reader
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($command, $path) = @ARGV;
binmode STDOUT;

if ($command eq 'write') {
  my $table = XBase->create(
    name => $path,
    field_names => ['STATION', 'KHZ', 'ON_AIR', 'SINCE'],
    field_types => ['C', 'N', 'L', 'D'],
    field_lengths => [8, 6, 1, 8],
    field_decimals => [0, 0, 0, 0]) or die XBase->errstr;
  $table->set_record(0, 'RNZ', 6170, 1, '19480901') or die $table->errstr;
  $table->set_record(1, 'HCJB', 12005, 0, '19311225') or die $table->errstr;
  $table->set_record(2, 'WWV', 10000, 1, '') or die $table->errstr;
  $table->delete_record(1) or die $table->errstr;
  $table->close;
} elsif ($command eq 'read') {
  my $table = XBase->new($path) or die XBase->errstr;
  print "records: ", $table->last_record + 1, "\n";
  print "last update: ", $table->get_last_change, "\n";
  for my $number (0 .. $table->last_record) {
    my @values = $table->get_record($number);
    die $table->errstr unless @values;
    print join("\t", $number + 1, map { defined $_ ? $_ : '' } @values), "\n";
  }
  $table->close;
} elsif ($command eq 'keys') {
  # XBase::Index decodes the header and every node (stepping through a node
  # by the header's entry size); the walk is our own, because XBase::Index's
  # fetch takes the record number of a branch entry for an entry of its own
  # (it expects 0 there), while these files keep the record number of the
  # largest key of the entry's subtree.
  my $index = XBase::Index->new($path) or die XBase::Index->errstr;
  my $numeric = $index->{'key_type'};
  my $depth = 0;
  my $walk;
  $walk = sub {
    my ($number) = @_;
    die "tree deeper than 64 levels\n" if ++$depth > 64;
    my $page = $index->get_record($number) or die "no page $number\n";
    # A branch's last pointer may be 0 (no child), which the reader shows
    # as a row without a left child.
    my $branch = defined $page->{'lefts'}[0];
    for my $row (0 .. $#{$page->{'keys'}}) {
      my $left = $page->{'lefts'}[$row];
      if (defined $left) {
        $walk->($left);
        next;
      }
      next if $branch;
      my $key = $page->{'keys'}[$row];
      $key = sprintf('%.17g', $key) if $numeric;
      print $page->{'values'}[$row] // 0, "\t$key\n";
    }
    --$depth;
  };
  $walk->($index->{'start_page'});
} else {
  die "unknown command $command\n";
}
