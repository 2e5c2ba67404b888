# Loaded into packaging/web-files by its check (perl -I tests -Mraced):
# the web host's move, made at the one moment a race would need, every
# time. RACED=chdir: the directory named RACED_NAME is turned into a link
# to RACED_TO just before web-files enters it, after it looked at it.
# RACED=sysopen: the file RACED_NAME, just before web-files opens it, is
# turned into a link to RACED_TO.
package raced;
use strict;
use warnings;

my ($when, $name, $to) = @ENV{qw(RACED RACED_NAME RACED_TO)};
sub planted {
    rename $name, "$name.real" or die "raced: cannot move $name: $!\n";
    symlink $to, $name or die "raced: cannot plant $name: $!\n";
}
BEGIN {
    *CORE::GLOBAL::chdir = sub {
        planted() if $when eq 'chdir' && !ref $_[0] && $_[0] eq $name;
        return CORE::chdir($_[0]);
    };
    *CORE::GLOBAL::sysopen = sub (*$$;$) {
        planted() if $when eq 'sysopen' && $_[1] eq $name;
        return @_ > 3 ? CORE::sysopen($_[0], $_[1], $_[2], $_[3]) : CORE::sysopen($_[0], $_[1], $_[2]);
    };
}
1;
