#!/usr/bin/perl
# Packs square 32-bit RGBA PNG images into one Windows icon file (.ico), each image an entry of
# its own, stored as PNG, which Windows reads at every size since Windows Vista.
#   scripts/pack-icon.pl OUTPUT.ico IMAGE.png...
use strict;
use warnings;

die "usage: $0 OUTPUT.ico IMAGE.png...\n" if @ARGV < 2;
my ($output, @inputs) = @ARGV;

my @images;
for my $input (@inputs) {
    open(my $in, '<:raw', $input) or die "$input: $!\n";
    local $/;
    my $png = <$in>;
    close $in;
    die "$input: not a PNG image\n"
        unless length($png) > 33 && substr($png, 0, 8) eq "\x89PNG\r\n\x1a\n"
        && substr($png, 12, 4) eq 'IHDR';
    my ($width, $height, $depth, $colour) = unpack('N N C C', substr($png, 16, 10));
    die "$input: not square\n" unless $width == $height;
    die "$input: larger than 256 pixels\n" if $width > 256;
    die "$input: not 8-bit RGBA (32 bits per pixel)\n" unless $depth == 8 && $colour == 6;
    push @images, { size => $width, data => $png };
}

# The header, one directory entry per image, then the images themselves.
my $offset = 6 + 16 * @images;
my $file = pack('v v v', 0, 1, scalar @images);
for my $image (@images) {
    # A size of 256 is written as 0.
    my $size = $image->{size} == 256 ? 0 : $image->{size};
    $file .= pack('C C C C v v V V', $size, $size, 0, 0, 1, 32, length $image->{data}, $offset);
    $offset += length $image->{data};
}
$file .= $_->{data} for @images;

open(my $out, '>:raw', $output) or die "$output: $!\n";
print $out $file;
close $out or die "$output: $!\n";
