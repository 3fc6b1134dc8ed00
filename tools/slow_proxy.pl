#!/usr/bin/perl
# A small HTTP proxy that passes replies on slowly (about 20 KB/s), so that a
# download lasts long enough to be watched. Serves CONNECT tunnels and plain
# GETs, one connection per request. Loopback only.
#   slow_proxy.pl PORT_FILE   - listens on a free port and writes it to PORT_FILE
use strict;
use warnings;
use IO::Socket::INET;
use IO::Select;
use Time::HiRes qw(sleep);

my $port_file = shift or die "usage: slow_proxy.pl PORT_FILE\n";
my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 16, ReuseAddr => 1)
  or die "listen: $!\n";
open(my $out, '>', $port_file) or die "$port_file: $!\n";
print $out $server->sockport(), "\n";
close($out);
$SIG{CHLD} = 'IGNORE';

while (my $client = $server->accept()) {
  my $pid = fork();
  next if !defined $pid || $pid > 0;
  close($server);
  serve($client);
  exit 0;
}

sub serve {
  my ($client) = @_;
  my $head = '';
  while ($head !~ /\r\n\r\n/) {
    my $n = sysread($client, my $buf, 4096) or return;
    $head .= $buf;
  }
  my ($request_line, $rest) = split(/\r\n/, $head, 2);
  my ($method, $target, $version) = split(/ /, $request_line);
  my ($host, $port, $first);
  if ($method eq 'CONNECT') {
    ($host, $port) = $target =~ /^([^:]+):(\d+)$/ or return;
    $first = '';
  } else {
    ($host, $port, my $path) = $target =~ m{^http://([^:/]+)(?::(\d+))?(/.*)?$} or return;
    $port ||= 80;
    $path ||= '/';
    # One request per connection: the proxy never parses a second one.
    $rest =~ s/^(Proxy-)?Connection:[^\r]*\r\n//mgi;
    $first = "$method $path $version\r\nConnection: close\r\n$rest";
  }
  return unless $host eq '127.0.0.1' || $host eq 'localhost';
  my $upstream = IO::Socket::INET->new(PeerAddr => $host, PeerPort => $port) or return;
  if ($method eq 'CONNECT') {
    syswrite($client, "HTTP/1.1 200 Connection established\r\n\r\n");
  } else {
    syswrite($upstream, $first);
  }
  my $select = IO::Select->new($client, $upstream);
  while (1) {
    my @ready = $select->can_read(30);
    return unless @ready;  # 30 s of silence: give up
    for my $ready (@ready) {
      my $n = sysread($ready, my $buf, 2048);
      return unless $n;
      if ($ready == $upstream) {
        syswrite($client, $buf);
        sleep(0.1);
      } else {
        syswrite($upstream, $buf);
      }
    }
  }
}
