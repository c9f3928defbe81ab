#!/usr/bin/perl
# A multi-touch touch screen made in the machine through uinput (perl-base is
# in every Debian, and nothing else the kiosk image has can make one): it
# covers an output of W x H pixels one device unit a pixel, waits for the
# display to find it, then touches each X,Y given with one finger, holding
# each touch for a while, and goes away.
#
#   touchscreen.pl W H X,Y ...
use strict;
use warnings;

my ($w, $h, @points) = @ARGV;
my %ioctl = (set_evbit => 0x40045564, set_keybit => 0x40045565, set_absbit => 0x40045567,
             set_propbit => 0x4004556e, create => 0x5501, destroy => 0x5502);
my ($EV_SYN, $EV_KEY, $EV_ABS) = (0, 1, 3);
my $BTN_TOUCH = 0x14a;
my ($ABS_X, $ABS_Y, $ABS_MT_SLOT, $ABS_MT_POSITION_X, $ABS_MT_POSITION_Y, $ABS_MT_TRACKING_ID) =
    (0x00, 0x01, 0x2f, 0x35, 0x36, 0x39);
my $INPUT_PROP_DIRECT = 0x01;
my $ABS_CNT = 64;

open(my $ui, "+<", "/dev/uinput") or die "touchscreen: /dev/uinput: $!\n";
binmode $ui;
sub control { my ($what, $arg) = @_; ioctl($ui, $ioctl{$what}, $arg) or die "touchscreen: $what: $!\n"; }
control("set_evbit", $_) for ($EV_SYN, $EV_KEY, $EV_ABS);
control("set_keybit", $BTN_TOUCH);
control("set_absbit", $_) for ($ABS_X, $ABS_Y, $ABS_MT_SLOT, $ABS_MT_POSITION_X, $ABS_MT_POSITION_Y,
                               $ABS_MT_TRACKING_ID);
control("set_propbit", $INPUT_PROP_DIRECT);

# struct uinput_user_dev: the name, the id, then the ranges of every axis.
my @max = (0) x $ABS_CNT;
my @min = (0) x $ABS_CNT;
$max[$_] = $w - 1 for ($ABS_X, $ABS_MT_POSITION_X);
$max[$_] = $h - 1 for ($ABS_Y, $ABS_MT_POSITION_Y);
$max[$ABS_MT_SLOT] = 9;
$max[$ABS_MT_TRACKING_ID] = 65535;
my $dev = pack("a80 S4 L l64 l64 l64 l64", "m74 kiosk test touch screen", 0x03, 0x1234, 0x5678, 1, 0,
               @max, @min, (0) x $ABS_CNT, (0) x $ABS_CNT);
syswrite($ui, $dev) == length($dev) or die "touchscreen: the device: $!\n";
control("create", 0);
sleep 3;   # found by udev, then by the display

sub event { syswrite($ui, pack("q q S S l", 0, 0, @_)) or die "touchscreen: an event: $!\n"; }
sub sync { event($EV_SYN, 0, 0); }
my $id = 1;
for my $p (@points) {
    my ($x, $y) = split(/,/, $p);
    event($EV_ABS, $ABS_MT_SLOT, 0);
    event($EV_ABS, $ABS_MT_TRACKING_ID, $id++);
    event($EV_ABS, $ABS_MT_POSITION_X, $x);
    event($EV_ABS, $ABS_MT_POSITION_Y, $y);
    event($EV_KEY, $BTN_TOUCH, 1);
    event($EV_ABS, $ABS_X, $x);
    event($EV_ABS, $ABS_Y, $y);
    sync();
    select(undef, undef, undef, 0.6);
    event($EV_ABS, $ABS_MT_TRACKING_ID, -1);
    event($EV_KEY, $BTN_TOUCH, 0);
    sync();
    select(undef, undef, undef, 1.5);
}
control("destroy", 0);
print "touched\n";
