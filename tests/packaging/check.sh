#!/usr/bin/env bash
# Builds every package and checks what a user gets from each: the Windows ZIP,
# the program's resources and its manifest; the NSIS installer installed,
# upgraded and uninstalled silently under Wine for all users and just for the
# user, and the installed program run; the Debian package checked by lintian,
# installed to see that it takes no file type's default, unpacked into a
# scratch root and run; the tarball's program and launcher run where it was
# unpacked; the desktop entry and the wrapper it starts; each platform's
# readme; the Windows files signed with a throwaway certificate named by a
# relative path, and a failed signing. Installs the tools it needs where they
# are missing.
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/../.."
source_dir=$PWD

# NSIS installers are 32-bit programs, which Wine runs with wine32 from i386.
install_tools() {
    local tools=(mingw-w64 wine64 wine32:i386 nsis icoutils lintian desktop-file-utils
                 groff-base dpkg-dev python3 libglib2.0-bin osslsigncode openssl)
    local missing=() tool
    for tool in "${tools[@]}"; do
        dpkg -s "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    ((${#missing[@]})) || return 0
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
}

passed=0

# check WHAT COMMAND...: COMMAND must succeed; stops the whole run if not.
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        echo "FAIL: $what" >&2
        echo "packaging: $passed passed, 1 failed"
        exit 1
    fi
}

# same_listing ACTUAL_COMMAND... -- EXPECTED...: the command lists exactly these lines.
same_listing() {
    local command=()
    while [[ $1 != -- ]]; do
        command+=("$1")
        shift
    done
    shift
    local actual expected
    actual=$("${command[@]}" | LC_ALL=C sort)
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
    [[ $actual == "$expected" ]] && return
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /' >&2
    return 1
}

# has_crlf_lines FILE: every line of FILE ends in CR LF.
has_crlf_lines() {
    [[ -s $1 ]] && ! grep -qv $'\r$' "$1"
}

# is_plain_ascii FILE: FILE holds printable ASCII and line ends alone.
is_plain_ascii() {
    ! tr -d '\r' <"$1" | LC_ALL=C grep -q '[^ -~]'
}

# The files, not the directories, of a Debian package, of a cmake --install
# prefix and of the tar.gz, each as the Debian package's ./usr/... paths.
deb_files() {
    dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$'
}
installed_files() {
    (cd "$1" && find . ! -type d | sed 's|^\./|./usr/|')
}
tarball_files() {
    tar -tzf "$1" | grep -v '/$' | sed "s|^$tarball_top/|./usr/|"
}

# fresh_chair DIR: a copy of examples/chair.txt in a new directory DIR, for a program to convert.
fresh_chair() {
    rm -rf "$1"
    mkdir -p "$1"
    cp examples/chair.txt "$1/"
}

# same_as_linux_with_crlf DIR: DIR's chair_txt.obj and .mtl are the Linux
# program's, but for a CR before each LF.
same_as_linux_with_crlf() {
    local ext
    for ext in obj mtl; do
        cmp -s <(with_crlf "$reference/chair_txt.$ext") "$1/chair_txt.$ext" || return 1
    done
}

# same_as_linux DIR: DIR's chair_txt.obj and .mtl are the Linux program's.
same_as_linux() {
    cmp -s "$reference/chair_txt.obj" "$1/chair_txt.obj" &&
        cmp -s "$reference/chair_txt.mtl" "$1/chair_txt.mtl"
}

# with_crlf FILE: FILE's text with a CR before each LF.
with_crlf() {
    sed 's/$/\r/' "$1"
}

install_tools

echo "== building the packages"
# The ZIP and the installer each strip the program, and the strip stamps the time into its PE
# header: one time for both (the last commit's), so that the two hold the same bytes.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH
cmake --preset windows
cmake --build --preset windows --parallel 4
cpack --preset windows
cmake --preset program
cmake --build --preset program --parallel 4
cpack --preset linux

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/program/CMakeCache.txt)
check "the project has a version" test -n "$version"
zip=build/windows/dump2obj-$version-win64.zip
installer=build/windows/dump2obj-$version-win64-setup.exe
deb=build/program/dump2obj_${version}_amd64.deb
tarball_top=dump2obj-$version-Linux
tarball=build/program/$tarball_top.tar.gz
# sha256_matches PACKAGE: the .sha256 beside PACKAGE names it and gives its checksum.
sha256_matches() {
    [[ $(cat "$1.sha256") == "$(cd "$(dirname "$1")" && sha256sum "$(basename "$1")")" ]]
}
for package in "$zip" "$installer" "$deb" "$tarball"; do
    check "$package was made" test -s "$package"
    check "$package has a .sha256 that matches" sha256_matches "$package"
done

work=build/packaging-check
rm -rf "$work"
mkdir -p "$work"
work=$PWD/$work

# program_run NAME ARGS...: runs the Linux program as built, in a fresh copy
# of chair.txt's directory $expected/NAME, and keeps what it printed in
# $expected/NAME.out and .err: what the packaged programs must do alike.
expected=$work/expected
program_run() {
    local name=$1
    shift
    fresh_chair "$expected/$name"
    (cd "$expected/$name" &&
        "$source_dir/build/program/dump2obj" "$@" </dev/null >"../$name.out" 2>"../$name.err") || :
}
program_run converted chair.txt
program_run empty
program_run problem chair.txt missing.txt
reference=$expected/converted

echo "== the ZIP and dump2obj.exe"
top=dump2obj-$version-win64
zip_files() {
    cmake -E tar tf "$1" | grep -v '/$'
}
check "the ZIP holds the program, the readme, the licence, the manual and the example" \
    same_listing zip_files "$zip" -- "$top/dump2obj.exe" "$top/README.txt" "$top/LICENSE.txt" \
    "$top/MANUAL.txt" "$top/examples/chair.txt"
unzipped=$work/zip
mkdir -p "$unzipped"
(cd "$unzipped" && cmake -E tar xf "$source_dir/$zip")
# windows_files_right DIR: DIR holds the user's readme and the licence with CR LF, and the example.
windows_files_right() {
    cmp -s <(with_crlf doc/readme-windows.txt) "$1/README.txt" &&
        cmp -s <(with_crlf LICENSE) "$1/LICENSE.txt" &&
        cmp -s examples/chair.txt "$1/examples/chair.txt"
}
check "the ZIP's readme is the user's, its licence LICENSE, both with CR LF, and the example is chair.txt" \
    windows_files_right "$unzipped/$top"
check "the Windows readme does not speak of Linux" bash -c '! grep -qi linux "$1"' _ \
    "$unzipped/$top/README.txt"
check "the Windows readme speaks of Explorer, Send To and the setup" \
    bash -c 'grep -q Explorer "$1" && grep -q "Send to" "$1" && grep -q setup "$1"' _ \
    "$unzipped/$top/README.txt"
check "the manual in the ZIP is text with CR LF" has_crlf_lines "$unzipped/$top/MANUAL.txt"
check "the manual in the ZIP shows the version" \
    grep -q "^dump2obj $version .*DUMP2OBJ(1)"$'\r$' "$unzipped/$top/MANUAL.txt"
check "the manual in the ZIP is plain ASCII without overstriking" \
    is_plain_ascii "$unzipped/$top/MANUAL.txt"

# What users get: the program as packaged, stripped of its symbols.
exe=$unzipped/$top/dump2obj.exe
resources=$(wrestool -l "$exe")
echo "$resources"
for type in icon group_icon version; do
    check "dump2obj.exe has a resource of type $type" grep -q "type=$type " <<<"$resources"
done
check "dump2obj.exe has a manifest" grep -q -- "--type=24 --name=1 " <<<"$resources"
manifest=$(wrestool -x --raw --type=24 "$exe")
check "Windows would accept the manifest: well-formed, known elements, a four-part version" \
    python3 tests/packaging/check_manifest.py <(echo "$manifest")
four_parts=$version
while [[ $four_parts != *.*.*.* ]]; do four_parts+=.0; done
check "the manifest's version is the project's, $four_parts" \
    grep -q "<assemblyIdentity type=\"win32\" name=\"dump2obj\" version=\"$four_parts\"" \
    <<<"$manifest"
# The manifest check refuses what Windows refuses: each of these changes makes a fault.
for fault in 's/version="[0-9.]*"/version="1.0.0"/' 's/version="[0-9.]*"/version="1.0.0.x"/' \
    's/<description>/<descripton>/; s|</description>|</descripton>|' 's|</assembly>||' \
    's/processorArchitecture="amd64"/processorArchitecture="x64"/'; do
    check "the manifest check refuses the manifest changed by $fault" \
        bash -c '! python3 tests/packaging/check_manifest.py <(sed "$1" <<<"$2") >/dev/null' _ \
        "$fault" "$manifest"
done
check "the manifest declares long paths" \
    grep -q '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
    <<<"$manifest"
check "the manifest asks for no more rights than the user's" \
    grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest"
for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
    4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
    8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    check "the manifest names Windows $os" grep -q "<supportedOS Id=\"{$os}\"/>" <<<"$manifest"
done
# Its strings are UTF-16, each key followed by its value; between them only NULs.
version_info=$(wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 |
    tr -s '\0' '\n')
# version_value KEY: the value the version information gives KEY.
version_value() {
    grep -A1 "$1\$" <<<"$version_info" | tail -1
}
for field in "FileVersion $version" "ProductVersion $version" "ProductName dump2obj" \
    "OriginalFilename dump2obj.exe"; do
    check "the version information gives $field" test "$(version_value "${field% *}")" = "${field#* }"
done
check "the version information names the copyright holder as the company" \
    test "$(version_value CompanyName)" = "the dump2obj developers"
check "the version information describes the program" \
    test "$(version_value FileDescription)" = "Converts mesh dump files to Wavefront OBJ and MTL files"
check "the version information names the copyright holder and the licence" \
    test "$(version_value LegalCopyright)" = \
    "Copyright (C) 2026 the dump2obj developers, under the MIT License"

echo "== the installer under Wine"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
# A prefix and a home of their own, quiet, without a display, and without
# Wine's menu builder, which would copy the shortcuts into the home's menus.
wine_env=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" WINEPREFIX="$work/prefix"
          WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d')
mkdir -p "$work/home"
trap '"${wine_env[@]}" "$wineserver" -k 2>/dev/null || :' EXIT
# wineboot returns while the new prefix is still being set up: let that end
# before the installer runs.
boot_prefix() {
    "${wine_env[@]}" "$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 &&
        "${wine_env[@]}" "$wineserver" -w
}
# Setting up a new prefix has been seen to fail now and then on CI's machine
# ("could not load kernel32.dll"), before anything of ours runs: that gets one
# more try on a fresh prefix, said here.
if ! boot_prefix; then
    echo "note: Wine could not set up its prefix; trying once more. It said:" >&2
    cat "$work/wineboot.log" >&2
    "${wine_env[@]}" "$wineserver" -k 2>/dev/null || :
    rm -rf "$work/prefix"
    boot_prefix
fi
drive_c=$work/prefix/drive_c

# The places a program and its shortcuts go; the installer runs with an
# administrator's rights under Wine, so the desktop and Start menu are all users'.
program_dir="$drive_c/Program Files/dump2obj"
desktop_link="$drive_c/users/Public/Desktop/dump2obj.lnk"
menu_dir="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/dump2obj"
sendto_links() {
    find "$drive_c/users" -path '*/AppData/Roaming/Microsoft/Windows/SendTo/dump2obj.lnk'
}
# links_to LINK FILE [FOLDER]: the shortcut LINK opens FILE, a name in the program's folder
# FOLDER (that under Program Files where none is given).
links_to() {
    grep -qaF "${3:-C:\Program Files\dump2obj}\\$2" "$1"
}
# The Apps entry, as Wine keeps it: its lines up to the next key, in the system's 64-bit
# registry for an install for all users, in the user's (apps_registry=user.reg) for one
# just for the user.
apps_key='[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\dump2obj]'
apps_registry=system.reg
apps_entry() {
    key=$apps_key awk 'index($0, ENVIRON["key"]) == 1 { on = 1; next } /^\[/ { on = 0 } on' \
        "$work/prefix/$apps_registry"
}
# as_registry_text TEXT: TEXT as Wine writes a string value: quoted, its \ and " escaped.
as_registry_text() {
    printf '"%s"\n' "$(sed 's/[\\"]/\\&/g' <<<"$1")"
}
# apps_value NAME: the Apps entry's value NAME, as Wine writes it ("text" or dword:...).
apps_value() {
    apps_entry | sed -n "s/^\"$1\"=//p"
}
# Every registry key whose name has dump2obj in it, in the system's and the user's registry,
# without the time Wine keeps beside it.
our_keys() {
    grep -hi '^\[.*dump2obj' "$work/prefix/system.reg" "$work/prefix/user.reg" |
        sed 's/\] [0-9]*$/]/' || :
}
# The files of dump2obj's anywhere on the drive.
our_files() {
    find "$drive_c" -ipath '*dump2obj*' ! -type d
}
# run_windows PROGRAM ARGS...: runs a Windows program and waits for all of Wine's
# processes to end (an uninstaller copies itself away and returns at once).
run_windows() {
    "${wine_env[@]}" "$wine" "$@" </dev/null
    "${wine_env[@]}" "$wineserver" -w
}

check "the prefix holds nothing of dump2obj before the installer runs" test -z "$(our_keys)$(our_files)"
run_windows "$source_dir/$installer" /S
check "the installer put dump2obj.exe under Program Files, as in the ZIP" \
    cmp -s "$program_dir/dump2obj.exe" "$exe"
check "the installer put the user's readme, the licence and the example beside it" \
    windows_files_right "$program_dir"
check "the installer put the manual beside it, as in the ZIP" \
    cmp -s "$program_dir/MANUAL.txt" "$unzipped/$top/MANUAL.txt"
check "the installer made a shortcut to the program on the desktop" \
    links_to "$desktop_link" dump2obj.exe
check "the installer made a Start menu folder: the program, the manual, the readme, the uninstaller" \
    same_listing ls "$menu_dir" -- dump2obj.lnk "dump2obj manual.lnk" "dump2obj readme.lnk" \
    Uninstall.lnk
check "the Start menu entry opens the program" links_to "$menu_dir/dump2obj.lnk" dump2obj.exe
check "the Start menu's manual opens the manual" links_to "$menu_dir/dump2obj manual.lnk" MANUAL.txt
check "the Start menu's readme opens the readme" links_to "$menu_dir/dump2obj readme.lnk" README.txt
check "the Start menu's uninstaller opens the uninstaller" \
    links_to "$menu_dir/Uninstall.lnk" Uninstall.exe
check "the installer made a Send To entry" test "$(sendto_links | wc -l)" -eq 1
check "the Send To entry sends to the program" links_to "$(sendto_links)" dump2obj.exe
check "the installer registered its uninstaller with the system's programs" \
    test "$(apps_value UninstallString)" = '"\"C:\\Program Files\\dump2obj\\Uninstall.exe\""'
check "the Apps entry gives the program's folder" \
    test "$(apps_value InstallLocation)" = '"C:\\Program Files\\dump2obj"'
# The size in KiB of the files installed, the uninstaller with them (within a KiB's rounding).
installed_kib=$(find "$program_dir" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
estimated_kib=$((0x$(apps_value EstimatedSize | sed -n 's/^dword://p')))
check "the Apps entry gives the installed size, $estimated_kib KiB for $installed_kib" \
    test "$estimated_kib" -ge $((installed_kib - 1)) -a "$estimated_kib" -le $((installed_kib + 1))
check "the Apps entry says it can be neither changed nor repaired, as numbers" \
    test "$(apps_value NoModify) $(apps_value NoRepair)" = "dword:00000001 dword:00000001"
check "the installer keeps no other key of ours" same_listing our_keys -- "$apps_key"

converted=$work/installed-windows
fresh_chair "$converted"
(cd "$converted" &&
    "${wine_env[@]}" "$wine" 'C:\Program Files\dump2obj\dump2obj.exe' chair.txt \
        </dev/null >"$work/windows-stdout" 2>"$work/windows-stderr")
check "the installed program tells its progress as the Linux program does, with CR LF" \
    cmp -s <(with_crlf "$expected/converted.out") "$work/windows-stdout"
check "the installed program tells no problem" \
    cmp -s <(with_crlf "$expected/converted.err") "$work/windows-stderr"
check "the installed program converts chair.txt as the Linux program does, with CR LF" \
    same_as_linux_with_crlf "$converted"

run_windows 'C:\Program Files\dump2obj\Uninstall.exe' /S
check "the uninstaller removed the program's folder" test ! -e "$program_dir"
check "the uninstaller removed the desktop shortcut" test ! -e "$desktop_link"
check "the uninstaller removed the Start menu entry" test ! -e "$menu_dir"
check "the uninstaller removed the Send To entry" test "$(sendto_links | wc -l)" -eq 0
check "the uninstaller left no key of ours" test -z "$(our_keys)"
check "nothing of dump2obj is left in the prefix" \
    test -z "$(find "$drive_c" -iname '*dump2obj*' -print -quit)"

echo "== an install in a folder of the user's choice, upgraded"
tools_dir=$drive_c/Tools/dump2obj
run_windows "$source_dir/$installer" /S '/D=C:\Tools\dump2obj'
check "the installer put the program in the folder given" cmp -s "$tools_dir/dump2obj.exe" "$exe"
check "the Apps entry gives the folder given" \
    test "$(apps_value InstallLocation)" = '"C:\\Tools\\dump2obj"'
# As an earlier version left it: a file that differs.
echo earlier >"$tools_dir/README.txt"
run_windows "$source_dir/$installer" /S
check "the setup run again installed in the folder of the first install" \
    windows_files_right "$tools_dir"
check "the setup run again put the program there" cmp -s "$tools_dir/dump2obj.exe" "$exe"
check "the setup run again put nothing under Program Files" test ! -e "$program_dir"
# Wine's own uninstaller.exe is in its windows folder.
check "there is one uninstaller, in that folder" \
    same_listing find "$drive_c" -path "$drive_c/windows" -prune -o -iname "uninstall*.exe" -print \
    -- "$tools_dir/Uninstall.exe"
check "the Apps entry still gives that folder" \
    test "$(apps_value InstallLocation)" = '"C:\\Tools\\dump2obj"'
check "the Apps entry's uninstaller is that folder's" \
    test "$(apps_value UninstallString)" = '"\"C:\\Tools\\dump2obj\\Uninstall.exe\""'
run_windows 'C:\Tools\dump2obj\Uninstall.exe' /S
check "its uninstaller removed every file of ours" test -z "$(our_files)"
check "its uninstaller removed every key of ours" test -z "$(our_keys)"

echo "== an install just for the user, upgraded, beside one for all users"
# Where Wine keeps the user's own folders, and the names Windows gives them.
user_dir=$drive_c/users/$(id -un)
user_program_dir=$user_dir/AppData/Local/Programs/dump2obj
user_program_windows='C:\users\'"$(id -un)"'\AppData\Local\Programs\dump2obj'
user_desktop_link=$user_dir/Desktop/dump2obj.lnk
user_menu_dir="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/dump2obj"
run_windows "$source_dir/$installer" /S /CurrentUser
check "the setup just for the user put dump2obj.exe under the user's AppData\\Local\\Programs" \
    cmp -s "$user_program_dir/dump2obj.exe" "$exe"
check "the setup just for the user put the readme, the licence and the example beside it" \
    windows_files_right "$user_program_dir"
check "the setup just for the user put nothing into Program Files" \
    test -z "$(find "$drive_c/Program Files" "$drive_c/Program Files (x86)" -ipath '*dump2obj*' -print -quit)"
check "the setup just for the user made no shortcut for all users" \
    test ! -e "$desktop_link" -a ! -e "$menu_dir"
check "the setup just for the user made the user's desktop shortcut to the program" \
    links_to "$user_desktop_link" dump2obj.exe "$user_program_windows"
check "the setup just for the user made the user's Start menu folder" \
    same_listing ls "$user_menu_dir" -- dump2obj.lnk "dump2obj manual.lnk" "dump2obj readme.lnk" \
    Uninstall.lnk
check "the user's Start menu entry opens the program" \
    links_to "$user_menu_dir/dump2obj.lnk" dump2obj.exe "$user_program_windows"
check "the setup just for the user made the user's Send To entry to the program" \
    links_to "$(sendto_links)" dump2obj.exe "$user_program_windows"
check "the setup just for the user wrote no key into the system's registry" \
    bash -c '! grep -qi "^\[.*dump2obj" "$1"' _ "$work/prefix/system.reg"
apps_registry=user.reg
check "the setup just for the user wrote its Apps entry into the user's registry" \
    test "$(apps_value InstallLocation)" = "$(as_registry_text "$user_program_windows")"
check "the user's Apps entry names the user's uninstaller" \
    test "$(apps_value UninstallString)" = \
    "$(as_registry_text "\"$user_program_windows\\Uninstall.exe\"")"
check "the user's Apps entry names the publisher, the copyright holder" \
    test "$(apps_value Publisher)" = '"the dump2obj developers"'
echo earlier >"$user_program_dir/README.txt"
run_windows "$source_dir/$installer" /S /CurrentUser
check "the setup just for the user run again replaced the earlier install there" \
    windows_files_right "$user_program_dir"
check "the setup just for the user run again left one uninstaller" \
    same_listing find "$drive_c" -path "$drive_c/windows" -prune -o -iname "uninstall*.exe" -print \
    -- "$user_program_dir/Uninstall.exe"
# /AllUsers beside it: each install keeps its own folder and entry, and goes by itself.
run_windows "$source_dir/$installer" /S /AllUsers
check "the setup for all users put the program under Program Files beside the user's" \
    cmp -s "$program_dir/dump2obj.exe" "$user_program_dir/dump2obj.exe"
apps_registry=system.reg
check "the setup for all users wrote its Apps entry into the system's registry" \
    test "$(apps_value InstallLocation)" = '"C:\\Program Files\\dump2obj"'
run_windows "$user_program_windows\\Uninstall.exe" /S
check "the user's uninstaller removed the user's folder, shortcuts and entry" \
    test ! -e "$user_program_dir" -a ! -e "$user_desktop_link" -a ! -e "$user_menu_dir" \
    -a -z "$(grep -i '^\[.*dump2obj' "$work/prefix/user.reg")"
check "the user's uninstaller left the install for all users" \
    test -e "$program_dir/dump2obj.exe" -a -e "$desktop_link" -a "$(our_keys)" = "$apps_key"
run_windows 'C:\Program Files\dump2obj\Uninstall.exe' /S
check "the two uninstallers removed every file of ours" test -z "$(our_files)"
check "the two uninstallers removed every key of ours" test -z "$(our_keys)"

echo "== the Debian package"
lintian_tags=$(lintian --pedantic -i -I "$deb") || :
[[ -z $lintian_tags ]] || echo "$lintian_tags" >&2
check "lintian, pedantic and with information tags, has nothing to say of the Debian package" \
    test -z "$lintian_tags"
expected_files=(
    ./usr/bin/dump2obj
    ./usr/libexec/dump2obj/dump2obj-desktop
    ./usr/share/applications/dump2obj.desktop
    ./usr/share/doc/dump2obj/README
    ./usr/share/doc/dump2obj/changelog.gz
    ./usr/share/doc/dump2obj/copyright
    ./usr/share/doc/dump2obj/examples/chair.txt
    ./usr/share/file-manager/actions/dump2obj.desktop
    ./usr/share/icons/hicolor/256x256/apps/dump2obj.png
    ./usr/share/icons/hicolor/48x48/apps/dump2obj.png
    ./usr/share/icons/hicolor/scalable/apps/dump2obj.svg
    ./usr/share/man/man1/dump2obj.1.gz
)
check "the Debian package holds the program, the manual, the readme, the example, the desktop entry and the icons" \
    same_listing deb_files "$deb" -- "${expected_files[@]}"
check "the Debian package is in section graphics" \
    test "$(dpkg-deb --field "$deb" Section)" = graphics
root=$work/deb-root
dpkg -x "$deb" "$root"
# linux_docs_right DOCDIR: DOCDIR holds the user's readme, the example and, in the copyright
# file's Expat licence (its lines indented, "." for an empty one), LICENSE's terms.
linux_docs_right() {
    cmp -s doc/readme-linux.txt "$1/README" &&
        cmp -s examples/chair.txt "$1/examples/chair.txt" &&
        grep -qx 'Copyright: 2026 the dump2obj developers' "$1/copyright" &&
        cmp -s <(sed -n '/^Permission is hereby granted/,$p' LICENSE) \
            <(sed -n '/^License: Expat$/,$p' "$1/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
}
check "the Debian package's readme is the user's, with the example and the licence" \
    linux_docs_right "$root/usr/share/doc/dump2obj"
fresh_chair "$work/installed-deb"
(cd "$work/installed-deb" && "$root/usr/bin/dump2obj" chair.txt >"$work/deb-stdout")
check "the packaged program converts chair.txt as the build does" \
    same_as_linux "$work/installed-deb"
check "the packaged program tells its progress as the build does" \
    cmp -s "$expected/converted.out" "$work/deb-stdout"
check "the packaged manual page shows the version" \
    grep -qF "\"dump2obj $version\"" <(zcat "$root/usr/share/man/man1/dump2obj.1.gz" | head -1)

entry=$root/usr/share/applications/dump2obj.desktop
check "desktop-file-validate finds no error in the desktop entry" desktop-file-validate "$entry"
check "the desktop entry runs the wrapper with every file given" \
    grep -qx 'Exec="/usr/libexec/dump2obj/dump2obj-desktop" %F' "$entry"
check "the desktop entry runs in a terminal" grep -qx 'Terminal=true' "$entry"
check "the desktop entry claims no file type, so it becomes no type's default" \
    bash -c '! grep -q "^MimeType=" "$1"' _ "$entry"
check "the desktop entry's icon is in the package" \
    test -s "$root/usr/share/icons/hicolor/48x48/apps/$(sed -n 's/^Icon=//p' "$entry").png"
action=$root/usr/share/file-manager/actions/dump2obj.desktop
check "the file manager's action runs the wrapper with every file given" \
    grep -qx 'Exec="/usr/libexec/dump2obj/dump2obj-desktop" %F' "$action"
check "the file manager's action runs in a terminal" grep -qx 'ExecutionMode=Terminal' "$action"
check "the file manager's action is offered for plain text and folders" \
    grep -qx 'MimeTypes=text/plain;inode/directory;' "$action"

# What a desktop opens plain text with, for a user without settings of their own, installed
# as the system is; the package must change nothing of it.
gio_home=$work/gio-home
text_default() {
    rm -rf "$gio_home"
    mkdir -p "$gio_home"
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$gio_home" gio mime text/plain 2>&1
}
if dpkg -s dump2obj >/dev/null 2>&1; then
    echo "FAIL: dump2obj is installed on this machine: remove it (apt purge dump2obj) first" >&2
    exit 1
fi
before=$(text_default)
echo "  before: ${before//$'\n'/; }"
trap 'apt-get purge -y -o DPkg::Lock::Timeout=300 dump2obj >/dev/null 2>&1 || :
      "${wine_env[@]}" "$wineserver" -k 2>/dev/null || :' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=300 "$PWD/$deb" >/dev/null
check "the Debian package installs" dpkg -s dump2obj
after=$(text_default)
echo "  after: ${after//$'\n'/; }"
check "installing the Debian package leaves gio mime text/plain as it was" test "$before" = "$after"
fresh_chair "$work/installed-system"
(cd "$work/installed-system" && /usr/bin/dump2obj chair.txt >/dev/null)
check "the installed program converts chair.txt as the build does" \
    same_as_linux "$work/installed-system"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=300 dump2obj >/dev/null
check "the Debian package is removed again" bash -c '! dpkg -s dump2obj >/dev/null 2>&1'

echo "== the tar.gz and cmake --install"
installed=$work/cmake-install
cmake --install build/program --prefix "$installed" >/dev/null
check "cmake --install installs the files of the Debian package" \
    same_listing installed_files "$installed" -- "${expected_files[@]}"
# The desktop entries name their program by a path fixed at install time, which the tarball has not.
tarball_expected=()
for file in "${expected_files[@]}"; do
    [[ $file == */applications/* || $file == */file-manager/* ]] || tarball_expected+=("$file")
done
check "the tar.gz holds the same files but the desktop entries, in a folder of its own" \
    same_listing tarball_files "$tarball" -- "${tarball_expected[@]}"
check "every entry of the tar.gz lies in $tarball_top/" \
    test -z "$(tar -tzf "$tarball" | grep -v "^$tarball_top/")"
tar_root=$work/tar-root
mkdir -p "$tar_root"
tar -xzf "$tarball" -C "$tar_root"
unpacked=$tar_root/$tarball_top
check "the tar.gz holds the user's readme, the example and the licence" \
    linux_docs_right "$unpacked/share/doc/dump2obj"
check "the Linux readme does not speak of Explorer or Windows" \
    bash -c '! grep -qiE "explorer|windows" "$1"' _ "$unpacked/share/doc/dump2obj/README"
check "the Linux readme speaks of the file manager, the Debian package and the tar.gz" \
    bash -c 'grep -q "file manager" "$1" && grep -q "Debian package" "$1" && grep -q tar.gz "$1"' \
    _ "$unpacked/share/doc/dump2obj/README"
# Unpacked in a scratch folder, its program and its launcher work there.
fresh_chair "$work/tarball-program"
(cd "$work/tarball-program" && "$unpacked/bin/dump2obj" chair.txt </dev/null >"$work/tarball-program.out")
check "the tar.gz's program, unpacked, converts chair.txt as the build does" \
    same_as_linux "$work/tarball-program"
fresh_chair "$work/tarball-run"
(cd "$work/tarball-run" &&
    "$unpacked/libexec/dump2obj/dump2obj-desktop" chair.txt </dev/null >"$work/tarball-stdout")
check "the tar.gz's launcher, unpacked, converts chair.txt as the build does" \
    same_as_linux "$work/tarball-run"
check "the tar.gz's launcher tells the program's progress" \
    cmp -s "$expected/converted.out" "$work/tarball-stdout"

echo "== the desktop entry's wrapper"
# The wrapper installed by cmake --install runs the program of its prefix.
wrapper=$installed/libexec/dump2obj/dump2obj-desktop
runs=$work/wrapper
mkdir -p "$runs"

# wrapper_run NAME STATUS WAITS ARGS...: runs the wrapper in a fresh copy of
# chair.txt's directory with its standard input on a pipe held open; it must
# still be running after a while when WAITS is yes, and end then when given a
# line, or end by itself when WAITS is no; either way with STATUS.
wrapper_run() {
    local name=$1 status=$2 waits=$3
    shift 3
    local dir=$runs/$name
    fresh_chair "$dir"
    rm -f "$runs/$name.in"
    mkfifo "$runs/$name.in"
    (cd "$dir" && exec "$wrapper" "$@" <"$runs/$name.in" >"$runs/$name.out" 2>"$runs/$name.err") &
    local pid=$!
    exec {feed}>"$runs/$name.in"
    local ended=no _
    for _ in {1..20}; do
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
    done
    if [[ $waits == yes && $ended == yes ]]; then
        echo "  the wrapper ended without waiting" >&2
    elif [[ $waits == no && $ended == no ]]; then
        echo "  the wrapper kept waiting" >&2
    fi
    if [[ $waits == "$ended" ]]; then
        exec {feed}>&-
        wait "$pid" || :
        return 1
    fi
    if [[ $waits == yes ]]; then
        echo >&"$feed"
    fi
    exec {feed}>&-
    local got=0
    wait "$pid" || got=$?
    ((got == status)) || { echo "  the wrapper exited with $got, expected $status" >&2; return 1; }
}

press_enter='dump2obj: press Enter to close this window'
check "after a conversion the wrapper ends at once with status 0" wrapper_run converted 0 no chair.txt
check "after a conversion the wrapper prints what the program prints, and no more" \
    cmp -s <(cat "$expected/converted.out" "$expected/converted.err") \
    <(cat "$runs/converted.out" "$runs/converted.err")
check "the wrapper converts as the program does" same_as_linux "$runs/converted"
check "without files the wrapper waits for Enter and ends with status 1" wrapper_run empty 1 yes
check "without files the wrapper ends the usage text's line before asking for Enter" \
    cmp -s <(cat "$expected/empty.out"; echo) "$runs/empty.out"
check "without files the wrapper tells how to close the window" \
    cmp -s <(cat "$expected/empty.err"; echo "$press_enter") "$runs/empty.err"
check "after a problem the wrapper waits for Enter and ends with status 2" \
    wrapper_run problem 2 yes chair.txt missing.txt
check "after a problem the wrapper prints what the program prints" \
    cmp -s "$expected/problem.out" "$runs/problem.out"
check "after a problem the wrapper leaves the diagnostics and asks for Enter" \
    cmp -s <(cat "$expected/problem.err"; echo "$press_enter") "$runs/problem.err"
check "after a problem the wrapper still converts the other files" same_as_linux "$runs/problem"
(cd "$runs" && "$wrapper" missing.txt </dev/null >/dev/null 2>&1) && closed=0 || closed=$?
check "with its standard input at its end the wrapper still ends with status 2" test "$closed" -eq 2

echo "== the Windows files, signed"
# A throwaway certificate for code signing, made for this run alone.
signing=$work/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$signing/key.pem" -out "$signing/cert.pem" \
    -days 2 -subj "/CN=dump2obj throwaway signer" -addext extendedKeyUsage=codeSigning 2>/dev/null
openssl pkcs12 -export -in "$signing/cert.pem" -inkey "$signing/key.pem" \
    -out "$signing/signer.p12" -passout pass:throwaway-password
# The certificate named as README names it, relative to where cpack runs.
(cd "$signing" && DUMP2OBJ_SIGN_PKCS12=signer.p12 DUMP2OBJ_SIGN_PASSWORD=throwaway-password \
    cpack --config "$source_dir/build/windows/CPackConfig.cmake" -B packages >cpack.log)
check "cpack says it signs with the certificate" \
    grep -q "NSIS: signing with $signing/signer.p12" "$signing/cpack.log"
check "cpack unsigned says it signs nothing" \
    bash -c 'cpack --config build/windows/CPackConfig.cmake -B "$1" | grep "NSIS: signing nothing"' \
    _ "$signing/unsigned"
check "cpack unsigned made both packages with their checksums" \
    same_listing bash -c 'cd "$1" && find . -maxdepth 1 -type f | LC_ALL=C sort' _ "$signing/unsigned" -- \
    "./${zip##*/}" "./${zip##*/}.sha256" "./${installer##*/}" "./${installer##*/}.sha256"
signed_zip=$signing/packages/${zip##*/}
signed_installer=$signing/packages/${installer##*/}
mkdir -p "$signing/zip"
(cd "$signing/zip" && cmake -E tar xf "$signed_zip")
# verified FILE: osslsigncode takes FILE's signature as made with the throwaway certificate.
verified() {
    osslsigncode verify -CAfile "$signing/cert.pem" -in "$1" >"$signing/verify.log" 2>&1 ||
        { sed 's/^/  /' "$signing/verify.log" >&2; return 1; }
}
check "osslsigncode verifies the signed dump2obj.exe of the ZIP" verified "$signing/zip/$top/dump2obj.exe"
check "osslsigncode verifies the signed setup" verified "$signed_installer"
check "the unsigned packages' dump2obj.exe carries no signature" \
    bash -c '! osslsigncode verify -in "$1" >/dev/null 2>&1' _ "$exe"
# A signing that fails leaves none of the packages made before it, unsigned, beside a checksum.
! DUMP2OBJ_SIGN_PKCS12=$signing/signer.p12 DUMP2OBJ_SIGN_PASSWORD=wrong-password \
    cpack --config build/windows/CPackConfig.cmake -B "$signing/unsigned" >"$signing/failed.log" 2>&1
check "a signing that fails makes cpack fail" grep -q "Problem compressing" "$signing/failed.log"
check "a signing that fails leaves no package of the unsigned run before it" \
    same_listing find "$signing/unsigned" -maxdepth 1 -type f --
run_windows "$signed_installer" /S
check "the signed setup installs the signed dump2obj.exe" \
    cmp -s "$program_dir/dump2obj.exe" "$signing/zip/$top/dump2obj.exe"
check "osslsigncode verifies the uninstaller the signed setup installs" \
    verified "$program_dir/Uninstall.exe"
run_windows 'C:\Program Files\dump2obj\Uninstall.exe' /S

echo "packaging: $passed passed, 0 failed"
