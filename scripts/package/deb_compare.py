#!/usr/bin/python3
"""Compares the Debian package that dpkg-buildpackage makes with the one CPack makes.

  deb_compare.py DEBIAN_DEB CPACK_DEB

Every control field and every file of the two is compared, read with python3-debian's parsers
and, for the programs, pyelftools. Only what CPack cannot do as dpkg does may differ, each in the
one way it is known to:
  - Multi-Arch: stands in Debian's package only, since CPack cannot write it;
  - Installed-Size: CPack counts the bytes of the files and 4 KiB for each folder, dpkg counts
    kibibytes per file and one per folder; CPack's must be its count of the same files;
  - the programs: Debian's keep their debug information in the -dbgsym package and link to it
    (.gnu_debuglink, .gnu_debugaltlink), and the build ID hashes that debug information, which
    names the build's folder; every other section (but the table of section names, which names
    the links too), and the ELF and program headers, must be the same bytes;
  - the root folder: Debian's data archive holds an entry for it ("./"), CPack's does not.
Prints what was compared; any other difference is printed and makes the exit status 1.
"""
import io
import math
import sys

from debian import debfile
from elftools.elf.elffile import ELFFile

PROGRAM = "deb_compare.py"
ONLY_IN_DEBIANS = {"Multi-Arch"}
DEBUG_LINKS = {".gnu_debuglink", ".gnu_debugaltlink"}
BUILD_ID = ".note.gnu.build-id"
# The table of section names, compared by the names it gives.
SECTION_NAMES = ".shstrtab"
ROOT = "."  # as tarfile names "./"
# ELF header fields that follow from the section table's place and size, not from the program.
SECTION_TABLE = {"e_shoff", "e_shnum", "e_shstrndx"}

problems = []


def differ(text):
    problems.append(text)
    print(f"differs: {text}")


def members(deb):
    """The data archive's members by path, each with its contents (None for all but files)."""
    data = deb.data.tgz()
    return {m.name: (m, data.extractfile(m).read() if m.isfile() else None) for m in data.getmembers()}


def cpack_installed_size(files):
    """Installed-Size as CPack counts it: every member's size, a folder's as 4 KiB."""
    return math.ceil(sum(len(data) if data is not None else 4096 for _, data in files.values()) / 1024)


def how_kept(member):
    """What the archive says of a member besides its contents."""
    return (member.type, member.mode, member.uid, member.gid, member.uname, member.gname, member.mtime,
            member.linkname)


def compared_sections(program):
    """The program's sections by name, but for Debian's debug links and the table of names."""
    return {s.name: s for s in program.iter_sections() if s.name not in DEBUG_LINKS | {SECTION_NAMES}}


def compare_programs(path, cpacks, debians):
    known = len(problems)
    a, b = ELFFile(io.BytesIO(cpacks)), ELFFile(io.BytesIO(debians))
    header_a = {k: v for k, v in a.header.items() if k not in SECTION_TABLE}
    header_b = {k: v for k, v in b.header.items() if k not in SECTION_TABLE}
    if header_a != header_b:
        differ(f"{path}: ELF header")
    if [s.header for s in a.iter_segments()] != [s.header for s in b.iter_segments()]:
        differ(f"{path}: program headers")
    sections_a, sections_b = compared_sections(a), compared_sections(b)
    if list(sections_a) != list(sections_b):
        differ(f"{path}: sections {list(sections_a)} against {list(sections_b)}")
        return
    for name, section in sections_a.items():
        other = sections_b[name]
        same_place = (section["sh_type"], section["sh_flags"], section["sh_addr"], section["sh_size"]) == \
                     (other["sh_type"], other["sh_flags"], other["sh_addr"], other["sh_size"])
        if not same_place or (name != BUILD_ID and section.data() != other.data()):
            differ(f"{path}: section {name}")
    links = sorted(s.name for s in b.iter_sections() if s.name in DEBUG_LINKS)
    if any(s.name in DEBUG_LINKS for s in a.iter_sections()):
        differ(f"{path}: Debian's debug links in the CPack package")
    if len(problems) == known:
        print(f"{path}: the same sections, bytes and headers; Debian's alone has {', '.join(links) or 'no debug link'}")


def main(args):
    if len(args) != 2:
        sys.exit(f"usage: {PROGRAM} DEBIAN_DEB CPACK_DEB")
    debian, cpack = debfile.DebFile(args[0]), debfile.DebFile(args[1])
    fields_d, fields_c = debian.debcontrol(), cpack.debcontrol()
    files_d, files_c = members(debian), members(cpack)

    for field in sorted(set(fields_d) | set(fields_c)):
        value_d, value_c = fields_d.get(field), fields_c.get(field)
        if field in ONLY_IN_DEBIANS:
            if value_d is None or value_c is not None:
                differ(f"{field}: expected in Debian's package alone: {value_d!r} | {value_c!r}")
        elif field == "Installed-Size":
            counted = cpack_installed_size(files_c)
            if int(value_c) != counted:
                differ(f"Installed-Size: CPack's {value_c} is not its count of the files, {counted}")
        elif value_d != value_c:
            differ(f"{field}: {value_d!r} | {value_c!r}")
    print(f"control: {len(fields_d)} fields; the same but Multi-Arch (Debian's alone: "
          f"{fields_d.get('Multi-Arch')}) and Installed-Size ({fields_d.get('Installed-Size')} by "
          f"dpkg, {fields_c.get('Installed-Size')} by CPack, each its count of the same files)")

    if ROOT not in files_d or ROOT in files_c:
        differ("the root folder's entry: expected in Debian's data archive alone")
    files_d.pop(ROOT, None)
    if sorted(files_d) != sorted(files_c):
        differ(f"the files: {sorted(set(files_d) ^ set(files_c))}")
    programs = 0
    for path in sorted(set(files_d) & set(files_c)):
        (m_d, data_d), (m_c, data_c) = files_d[path], files_c[path]
        if how_kept(m_d) != how_kept(m_c):
            differ(f"{path}: {how_kept(m_d)} | {how_kept(m_c)}")
        if data_d == data_c:
            continue
        if data_d is not None and data_d.startswith(b"\x7fELF") and data_c.startswith(b"\x7fELF"):
            compare_programs(path, data_c, data_d)
            programs += 1
        else:
            differ(f"{path}: contents")
    print(f"data: {len(files_d)} members but Debian's root entry, the same names, modes, owners and "
          f"times; every file the same bytes but the {programs} programs")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
