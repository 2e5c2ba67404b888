#!/usr/bin/perl
# Serves the files under ROOT over HTTP/1.1 on 127.0.0.1, as a web host
# serves the repository, until killed; writes the port it took to PORTFILE.
# Asked for the host FINGERPRINT.rebuilders.*, it serves ROOT/rebuilders/fingerprint.
# Usage: serve.pl ROOT PORTFILE
use strict;
use warnings;
use IO::Socket::INET;

my ($root, $portfile) = @ARGV;
my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 16, ReuseAddr => 1)
  or die "serve: cannot listen: $!\n";
open(my $out, '>', "$portfile.new") or die "serve: cannot write $portfile: $!\n";
print $out $server->sockport, "\n";
close $out;
rename "$portfile.new", $portfile or die "serve: cannot write $portfile: $!\n";
$SIG{CHLD} = 'IGNORE';
# Each connection in a process of its own, its requests answered in turn.
while (1) {
    my $client = $server->accept or next;
    if (fork) { close $client; next; }
    while (defined(my $request = <$client>)) {
        my ($method, $path) = $request =~ m{\A(GET|HEAD) (/[^ ?]*)\S* HTTP/1\.[01]\r?\n\z} or last;
        # As a web server reads it: repro-threshold asks for "+" as %2b.
        $path =~ s/%([0-9A-Fa-f]{2})/chr hex $1/ge;
        my $top = $root;
        while (defined(my $header = <$client>)) {
            last if $header =~ /\A\r?\n\z/;
            # A rebuilder's own host name, as doc/releasing.md has the web server give it.
            $top = "$root/rebuilders/\L$1" if $header =~ /\AHost: ([0-9a-f]{40})\.rebuilders\./i;
        }
        my $file = "$top$path";
        my $body;
        if ($path !~ m{/\.\.?(/|\z)} && -f $file && open(my $in, '<', $file)) {
            local $/;
            $body = <$in> // '';
            close $in;
            print $client "HTTP/1.1 200 OK\r\nContent-Length: ", length($body), "\r\n\r\n";
        } else {
            $body = '';
            print $client "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        }
        print $client $body if $method eq 'GET';
    }
    exit 0;
}
