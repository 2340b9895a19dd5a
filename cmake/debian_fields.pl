#!/usr/bin/perl
# Reads the binary package's fields from debian/control and its version from debian/changelog
# with dpkg's own parsers, and prints them as CMake commands that set CPack's variables, each
# value as a bracket argument, so that no text in them needs escaping. Any layout dpkg reads
# (folded or wrapped fields, trailing commas, comments) gives the same values: relationship
# fields one line each, as dpkg-gencontrol writes them, and the description as plain text.
# Fails on a field that CPack cannot carry, but for Multi-Arch, which CPack cannot write and which
# the README names.
# Usage: debian_fields.pl DEBIAN_DIR PACKAGE
use strict;
use warnings;

use Dpkg::Changelog::Parse qw(changelog_parse);
use Dpkg::Control::Info;
use Dpkg::Deps qw(deps_parse);
use Dpkg::Version;

my $program = 'debian_fields.pl';
sub fail { die "$program: @_\n"; }

@ARGV == 2 or fail('usage: debian_fields.pl DEBIAN_DIR PACKAGE');
my ($dir, $name) = @ARGV;

my @commands;
# A CMake bracket argument holding $value: its brackets have more = than any ]=*] inside it.
sub set_variable {
    my ($variable, $value) = @_;
    my $equals = '';
    $equals .= '=' while $value =~ /\]$equals\]/;
    push @commands, "set($variable [$equals\[$value]$equals])";
}

my $control = Dpkg::Control::Info->new("$dir/control");
my $source = $control->get_source();
my $package = $control->get_pkg_by_name($name) // fail("$dir/control: no package $name");

# Relationship fields as dpkg-gencontrol writes them: one line, the substitution variables that
# CPack fills itself (shared library dependencies) or that stand for nothing here left out.
my %substituted = map { $_ => 1 } qw(${misc:Depends} ${shlibs:Depends});
my %relations = map { $_ => uc } qw(Pre-Depends Depends Recommends Suggests Enhances Breaks
                                     Conflicts Provides Replaces);
$_ =~ s/-/_/g for values %relations;
my %plain = (Section => 'SECTION', Priority => 'PRIORITY', Maintainer => 'MAINTAINER',
             Homepage => 'HOMEPAGE');

# A binary paragraph's field wins; these usually stand in the source paragraph.
for my $field (qw(Section Priority Maintainer Homepage)) {
    $package->{$field} //= $source->{$field} if defined $source->{$field};
}
for my $field (qw(Section Priority Maintainer Description)) {
    defined $package->{$field} or fail("$dir/control: no $field for the package $name");
}

for my $field (sort keys %{$package}) {
    my $value = $package->{$field};
    if ($field eq 'Package') {
        next;
    } elsif ($field eq 'Architecture') {
        $value eq 'any' or fail("$dir/control: Architecture $value: only any is built here");
    } elsif ($field eq 'Multi-Arch') {
        next;
    } elsif (exists $plain{$field}) {
        set_variable("CPACK_DEBIAN_PACKAGE_$plain{$field}", $value);
    } elsif (exists $relations{$field}) {
        my @kept = grep { !$substituted{$_} } split /\s*,\s*/, $value =~ s/^\s+|\s+$//gr;
        next unless @kept;
        my $union = $field =~ /^(?:Provides|Conflicts|Replaces|Breaks)$/ ? 1 : 0;
        my $relation = deps_parse(join(", ", @kept), union => $union, reduce_arch => 1)
            // fail("$dir/control: $field: cannot be parsed: $value");
        set_variable("CPACK_DEBIAN_PACKAGE_$relations{$field}", $relation->output());
    } elsif ($field eq 'Description') {
        # The synopsis, then the long description as plain text: CPack indents it and writes an
        # empty line as " ." itself.
        my ($synopsis, @long) = split /\n/, $value;
        set_variable('CPACK_PACKAGE_DESCRIPTION_SUMMARY', $synopsis);
        set_variable('CPACK_DEBIAN_PACKAGE_DESCRIPTION', join("\n", map { $_ eq '.' ? '' : $_ } @long));
    } else {
        fail("$dir/control: $field: a field the CPack package cannot carry");
    }
}

# The newest entry of the changelog gives the version as upstream-revision.
my $entry = changelog_parse(file => "$dir/changelog", count => 1)
    // fail("$dir/changelog: cannot be parsed");
$entry->{Source} eq $name or fail("$dir/changelog: for $entry->{Source}, not $name");
my $version = Dpkg::Version->new($entry->{Version});
$version->is_native() and fail("$dir/changelog: $version has no Debian revision");
$version->epoch() eq '0' or fail("$dir/changelog: $version has an epoch");
set_variable('QDRILL_DEBIAN_UPSTREAM_VERSION', $version->version());
set_variable('CPACK_DEBIAN_PACKAGE_RELEASE', $version->revision());

print "$_\n" for @commands;
