#!/usr/bin/env bash
# Runs the Windows program under Wine and checks what a Windows user gets: paths
# in Windows' forms and with any characters, CR LF text, the exit statuses, and
# OBJ and MTL files equal to the Linux program's for the same input but for the
# CR before each LF; and, on a display of its own (Xvfb), the Open dialog that a
# start without files shows.
#
# Usage: cases.sh SOURCE_DIR LINUX_PROGRAM WINDOWS_EXE WORK_DIR
set -uo pipefail

if (($# != 4)); then
    echo "usage: $0 SOURCE_DIR LINUX_PROGRAM WINDOWS_EXE WORK_DIR" >&2
    exit 2
fi
source_dir=$(realpath "$1")
linux_program=$(realpath "$2")
exe=$(realpath "$3")
work=$(realpath -m "$4")

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
for tool in "$wine" "$wineserver"; do
    [[ -x $tool ]] || { echo "FAIL: $tool is missing (apt-get install wine64)" >&2; exit 1; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool is missing (apt-get install xvfb xdotool)" >&2; exit 1; }
done

# A prefix of our own, quiet and, until the Open dialog's cases, without a display.
# Wine turns the arguments into UTF-16 by the locale's character set, so the locale
# must be UTF-8.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
trap '"$wineserver" -k 2>/dev/null' EXIT

cases=$work/cases      # what the Windows program works on
reference=$work/linux  # the same inputs, converted by the Linux program
runs=$work/runs        # what each run printed
rm -rf "$cases" "$reference" "$runs"
mkdir -p "$cases" "$reference" "$runs"

# Setting up a new prefix has been seen to fail now and then on CI's machine
# ("could not load kernel32.dll"), before the program runs: one more try on a
# fresh prefix, said here.
boot_prefix() {
    "$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 && "$wineserver" -w
}
if ! boot_prefix; then
    echo "note: Wine could not set up its prefix; trying once more. It said:" >&2
    cat "$work/wineboot.log" >&2
    "$wineserver" -k 2>/dev/null
    rm -rf "$WINEPREFIX"
    if ! boot_prefix; then
        echo "FAIL: Wine could not set up $WINEPREFIX; see $work/wineboot.log" >&2
        exit 1
    fi
fi

passed=0
failed=0

fail() {
    failed=$((failed + 1))
    echo "FAIL: $1" >&2
}

# expect_text WHAT EXPECTED FILE: FILE holds exactly EXPECTED.
expect_text() {
    if cmp -s <(printf '%s' "$2") "$3"; then
        passed=$((passed + 1))
    else
        fail "$1"
        diff <(printf '%s' "$2" | od -c) <(od -c "$3") | head -20 >&2
    fi
}

# expect_diagnostic WHAT PREFIX FILE: FILE is one CR LF line, PREFIX and a reason.
expect_diagnostic() {
    local text
    text=$(cat "$3"; echo .)
    text=${text%.}
    local rest=${text:${#2}}
    if [[ ${text:0:${#2}} == "$2" && $rest =~ ^[^$'\r\n']+$'\r\n'$ ]]; then
        passed=$((passed + 1))
    else
        fail "$1"
        { echo "  expected: $2<reason>\\r\\n"; printf '  got:      '; od -c "$3"; } >&2
    fi
}

# expect_listing WHAT DIR NAMES...: DIR holds these entries and nothing else.
expect_listing() {
    local what=$1 dir=$2
    shift 2
    local expected actual
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
    actual=$(ls -A "$dir" | LC_ALL=C sort)
    if [[ $actual == "$expected" ]]; then
        passed=$((passed + 1))
    else
        fail "$what: $dir holds [${actual//$'\n'/ }], expected [${expected//$'\n'/ }]"
    fi
}

# The Windows form of a path of this machine, through Wine's drive Z:.
windows_path() {
    local path=${1//\//\\}
    printf 'Z:%s' "$path"
}

# progress OBJ_PATH...: sets $told to what conversions writing both files tell.
progress() {
    told=
    local obj
    for obj; do
        told+="Outputting obj file to $obj"$'\r\n'"Output of obj file successful."$'\r\n'
        told+=" Outputting mtl file."$'\r\n'"Output of mtl file successful."$'\r\n'
    done
}

# like_linux WHAT SOURCE DIR NAME STATUS: DIR/NAME, a copy of SOURCE, was converted
# by the Windows program; the Linux program converts another copy with status
# STATUS, and the two programs' OBJ and MTL files must differ only by CR before LF.
like_linux() {
    local what=$1 source=$2 dir=$3 name=$4 status=$5
    local linux_dir
    linux_dir=$(mktemp -d "$reference/XXXX")
    cp "$source" "$linux_dir/$name"
    (cd "$linux_dir" && "$linux_program" "$name" </dev/null >/dev/null 2>&1)
    local linux_status=$?
    if ((linux_status != status)); then
        fail "$what: the Linux program exited with $linux_status, expected $status"
        return
    fi
    local stem=${name//./_} ext
    for ext in obj mtl; do
        if [[ ! -s $linux_dir/$stem.$ext ]]; then
            fail "$what: the Linux program wrote no $stem.$ext"
        elif cmp -s <(sed 's/$/\r/' "$linux_dir/$stem.$ext") "$dir/$stem.$ext"; then
            passed=$((passed + 1))
        else
            fail "$what: $dir/$stem.$ext is not the Linux program's output with CR LF"
            diff <(sed 's/$/\r/' "$linux_dir/$stem.$ext" | od -c) <(od -c "$dir/$stem.$ext") |
                head -20 >&2
        fi
    done
}

# windows_run WHAT STATUS CWD ARGS...: runs the program in CWD, expecting STATUS (a run
# that hangs ends after five minutes with 124); leaves what it printed in $out and $err.
windows_run() {
    local what=$1 status=$2 cwd=$3
    shift 3
    out=$(mktemp "$runs/stdout.XXXX")
    err=$(mktemp "$runs/stderr.XXXX")
    (cd "$cwd" && timeout 300 "$wine" "$exe" "$@" </dev/null >"$out" 2>"$err")
    local got=$?
    if ((got == status)); then
        passed=$((passed + 1))
    else
        fail "$what: exit status $got, expected $status"
    fi
}

chair=$source_dir/examples/chair.txt
numbers=$source_dir/tests/windows/numbers.txt

# --- Clean inputs, in one run: every form of path, names in any script. ---
# Backslash paths through a directory whose name has a full stop, one for each
# shipped example; the stale OBJ there is replaced.
scans=$cases/scans
mkdir -p "$scans/v1.2"
examples=()
for example in "$source_dir"/examples/*.txt; do
    examples+=("${example##*/}")
    cp "$example" "$scans/v1.2/"
done
echo stale >"$scans/v1.2/chair_txt.obj"
# Non-ASCII names, one given relative to the working directory, one with slashes.
names=$cases/names
mkdir -p "$names"
cp "$chair" "$names/стул.txt"
cp "$chair" "$names/椅子.txt"
# A drive's colon as the only separator, on a drive of its own; the numbers
# there take the formatter's long double path.
drive=$cases/drive
mkdir -p "$drive"
cp "$numbers" "$drive/numbers.txt"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/s:"

inputs=() objs=() scans_listing=()
for name in "${examples[@]}"; do
    inputs+=("$(windows_path "$scans/v1.2/$name")")
    objs+=("${inputs[-1]%.txt}_txt.obj")
    scans_listing+=("$name" "${name%.txt}_txt.obj" "${name%.txt}_txt.mtl")
done
slashed_input=Z:$names/椅子.txt
inputs+=(стул.txt "$slashed_input" S:numbers.txt)
objs+=(стул_txt.obj "${slashed_input%.txt}_txt.obj" S:numbers_txt.obj)
windows_run "clean inputs" 0 "$names" "${inputs[@]}"
progress "${objs[@]}"
expect_text "clean inputs: console" "$told" "$out"
expect_text "clean inputs: no diagnostics" "" "$err"
expect_listing "backslash paths" "$scans" v1.2
expect_listing "backslash paths" "$scans/v1.2" "${scans_listing[@]}"
for name in "${examples[@]}"; do
    like_linux "backslash path to $name" "$source_dir/examples/$name" "$scans/v1.2" "$name" 0
done
expect_listing "non-ASCII names" "$names" стул.txt стул_txt.obj стул_txt.mtl 椅子.txt 椅子_txt.obj 椅子_txt.mtl
like_linux "Cyrillic name" "$chair" "$names" стул.txt 0
like_linux "CJK name" "$chair" "$names" 椅子.txt 0
expect_listing "drive-relative path" "$drive" numbers.txt numbers_txt.obj numbers_txt.mtl
like_linux "drive-relative path" "$numbers" "$drive" numbers.txt 0

# --- A dropped folder: the .txt files directly in it, in byte order of their names, each
# converted in its place between the files given before and after it. ---
dropped=$cases/dropped
mkdir -p "$dropped/sub"
cp "$chair" "$cases/first.txt"
cp "$chair" "$cases/last.txt"
cp "$chair" "$dropped/b.txt"
cp "$numbers" "$dropped/a.TXT"
cp "$chair" "$dropped/notes.md"
cp "$chair" "$dropped/sub/c.txt"
dropped_windows=$(windows_path "$dropped")
windows_run "dropped folder" 0 "$cases" first.txt "$dropped_windows" last.txt
progress first_txt.obj "$dropped_windows\a_TXT.obj" "$dropped_windows\b_txt.obj" last_txt.obj
expect_text "dropped folder: console" "$told" "$out"
expect_text "dropped folder: no diagnostics" "" "$err"
expect_listing "dropped folder" "$dropped" a.TXT a_TXT.obj a_TXT.mtl b.txt b_txt.obj b_txt.mtl \
    notes.md sub
expect_listing "dropped folder: subfolder untouched" "$dropped/sub" c.txt
like_linux "dropped folder's a.TXT" "$numbers" "$dropped" a.TXT 0
like_linux "dropped folder's b.txt" "$chair" "$dropped" b.txt 0
like_linux "file before the dropped folder" "$chair" "$cases" first.txt 0
like_linux "file after the dropped folder" "$chair" "$cases" last.txt 0
mkdir -p "$cases/no-dumps"
cp "$chair" "$cases/no-dumps/notes.md"
no_dumps=$(windows_path "$cases/no-dumps")
windows_run "folder without dumps" 2 "$cases" "$no_dumps"
expect_text "folder without dumps: no progress" "" "$out"
expect_text "folder without dumps: told" "dump2obj: $no_dumps: holds no .txt file"$'\r\n' "$err"
expect_listing "folder without dumps: untouched" "$cases/no-dumps" notes.md

# --- Paths beyond 260 characters, with the system's long-path setting as it is. ---
# Nested directories on the prefix's drive C:, given as one absolute path and, with
# slashes, "." and "..", as another.
long_dir=$WINEPREFIX/drive_c/long
long_windows='C:\long'
for i in 1 2 3 4 5 6 7; do
    part=directory-$i-of-seven-with-a-name-long-enough-for-the-whole-to-pass-300
    long_dir+=/$part
    long_windows+="\\$part"
done
mkdir -p "$long_dir/deeper"
cp "$chair" "$long_dir/chair.txt"
cp "$numbers" "$long_dir/numbers.txt"
long_input=$long_windows'\chair.txt'
long_slashed=${long_windows//\\//}/deeper/.././numbers.txt
if ((${#long_input} <= 300)); then
    fail "long path: $long_input is only ${#long_input} characters"
fi
windows_run "long paths" 0 "$cases" "$long_input" "$long_slashed"
progress "${long_input%.txt}_txt.obj" "${long_slashed%.txt}_txt.obj"
expect_text "long paths: console" "$told" "$out"
expect_text "long paths: no diagnostics" "" "$err"
expect_listing "long paths" "$long_dir" chair.txt chair_txt.obj chair_txt.mtl deeper \
    numbers.txt numbers_txt.obj numbers_txt.mtl
like_linux "long absolute path" "$chair" "$long_dir" chair.txt 0
like_linux "long path with slashes and dot-dot" "$numbers" "$long_dir" numbers.txt 0
rm -rf "$WINEPREFIX/drive_c/long"

# --- One run for each exit status. ---
# Standard input redirected: the program never waits for Enter, whatever its status.
started=$SECONDS
windows_run "no arguments" 1 "$cases"
if ((SECONDS - started > 30)); then
    fail "no arguments: took $((SECONDS - started)) s, as if waiting for input"
fi
expect_text "no arguments: usage" "Drag and drop a file to execute the utility." "$out"
expect_text "no arguments: no diagnostics" "" "$err"

mkdir -p "$cases/missing"
missing_input=$(windows_path "$cases/missing/chair.txt")
windows_run "missing input" 2 "$cases" "$missing_input"
expect_text "missing input: no progress" "" "$out"
expect_diagnostic "missing input: diagnostic" "dump2obj: $missing_input: cannot open: " "$err"
expect_listing "missing input: no outputs" "$cases/missing"

malformed=$cases/malformed
mkdir -p "$malformed"
# The bad token is a Ctrl-Z, where a read in text mode would see the end of the file.
printf 'Box 2\r\n0 0 0 0 0\r\n1 1 \x1a 1 1\r\n' >"$malformed/box.txt"
malformed_input=$(windows_path "$malformed/box.txt")
windows_run "malformed input" 2 "$cases" "$malformed_input"
progress "${malformed_input%.txt}_txt.obj"
expect_text "malformed input: console" "$told" "$out"
expect_text "malformed input: diagnostic" \
    "dump2obj: $malformed_input:3: expected a number, found \"\\x1a\""$'\r\n' "$err"
like_linux "malformed input" "$malformed/box.txt" "$malformed" box.txt 2

# Both temporary files are written before either is renamed: the OBJ's rename fails, and the
# earlier MTL stays.
blocked=$cases/blocked
mkdir -p "$blocked/chair_txt.obj"
cp "$chair" "$blocked/chair.txt"
printf 'earlier mtl' >"$blocked/chair_txt.mtl"
blocked_obj=$(windows_path "$blocked/chair_txt.obj")
windows_run "directory in the OBJ's place" 2 "$cases" "$(windows_path "$blocked/chair.txt")"
expect_text "directory in the OBJ's place: console" \
    "Outputting obj file to $blocked_obj"$'\r\n'"Output of obj file successful."$'\r\n'" Outputting mtl file."$'\r\n' \
    "$out"
expect_diagnostic "directory in the OBJ's place: diagnostic" "dump2obj: $blocked_obj: cannot write: " "$err"
expect_text "directory in the OBJ's place: the MTL left as it was" "earlier mtl" "$blocked/chair_txt.mtl"
expect_listing "directory in the OBJ's place: temporary files removed" "$blocked" chair.txt chair_txt.obj chair_txt.mtl
expect_listing "directory in the OBJ's place: directory untouched" "$blocked/chair_txt.obj"

# Two instances writing one pair at once, as two quick drops would: the commits take turns at
# the pair's mutex, so the OBJ always stands beside its own MTL.
pair=$cases/pair
mkdir -p "$pair"
printf 'First 1 0 0 0 0 0\n' >"$pair/a.b.txt"
printf 'Second 1 0 0 0 0 0\n' >"$pair/a_b.txt"
for trial in 1 2 3 4 5; do
    (cd "$pair" && timeout 300 "$wine" "$exe" a.b.txt a.b.txt a.b.txt </dev/null >/dev/null 2>&1) &
    (cd "$pair" && timeout 300 "$wine" "$exe" a_b.txt a_b.txt a_b.txt </dev/null >/dev/null 2>&1)
    wait
    if grep -q 'g First' "$pair/a_b_txt.obj"; then first_obj=1; else first_obj=0; fi
    if grep -q 'mat_First' "$pair/a_b_txt.mtl"; then first_mtl=1; else first_mtl=0; fi
    if ((first_obj == first_mtl)); then
        passed=$((passed + 1))
    else
        fail "two instances writing one pair, trial $trial: the OBJ and the MTL are of two inputs"
    fi
done

# --- A console of the program's own, as Explorer makes one: under Wine, that of a Unix
# terminal (script(1) gives the program one), where it is the console's only process. ---
# terminal_run CWD ARGS...: runs the program there. Enter is pressed only once the
# question is on the screen, and again each second until the program ends: a console
# that is still starting up (a slow Wine on a loaded machine) drops what was typed
# before it. Sets $status, $asked (1 when the program was still running two seconds
# after asking, so it waited) and $screen (what the terminal showed, without Wine's
# escape sequences and spaces).
terminal_run() {
    local cwd=$1
    shift
    # The program must be in the terminal's foreground process group, or its reads
    # from the console stop: timeout keeps to that group only with --foreground, and
    # script runs the command with $SHELL, which may be unset (then /bin/sh).
    local command="cd ${cwd@Q} && exec timeout --foreground 120 ${wine@Q} ${exe@Q}" arg
    for arg; do command+=" ${arg@Q}"; done
    local log
    log=$(mktemp "$runs/terminal.XXXX")
    screen_of() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d ' \r\n\0'; }
    {
        until [[ -e $log.status ]]; do
            if [[ $(screen_of "$log") == *pressEnter* ]]; then
                [[ -e $log.asked ]] || { sleep 2; [[ -e $log.status ]] || touch "$log.asked"; }
                printf '\r'
            fi
            sleep 1
        done
    } | {
        SHELL=/bin/sh script -qec "$command" /dev/null >"$log"
        echo "$?" >"$log.status"
    }
    read -r status <"$log.status"
    asked=0
    [[ -e $log.asked ]] && asked=1
    screen=$(screen_of "$log")
}

# Started with no file, as from the Start menu, the program asks for the dumps with Windows'
# own Open dialog, shown here on a display of our own that xdotool answers. What is chosen
# converts in the program's window as if dropped there; a batch's problem is told again above
# the question.
rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap '"$wineserver" -k 2>/dev/null; kill $xvfb 2>/dev/null' EXIT
for _ in {1..100}; do
    [[ -s $work/display ]] && break
    sleep 0.1
done
display=:$(cat "$work/display")
# Wine's desktop, which shows every window, is made once for the prefix's server: a server
# started without a display must end first.
"$wineserver" -w

# answer_dialog TEXT KEY: once the Open dialog shows, types TEXT into its file name and presses
# KEY; fails where no dialog showed within a minute.
answer_dialog() {
    local window
    window=$(DISPLAY=$display timeout 60 xdotool search --sync --name "choose the dumps" | head -1)
    [[ -n $window ]] || return 1
    DISPLAY=$display timeout 10 xdotool windowfocus --sync "$window" || return 1
    [[ -z $1 ]] || DISPLAY=$display xdotool type --delay 20 "$1"
    DISPLAY=$display xdotool key "$2"
}

chosen=$cases/chosen
mkdir -p "$chosen" "$cases/own-console"
cp "$chair" "$chosen/one.txt"
cp "$chair" "$chosen/three.txt"
printf 'Box 2\r\n0 0 0 0 0\r\n1 1 x 1 1\r\n' >"$chosen/two.txt"
answer_dialog '"one.txt" "two.txt" "three.txt"' Return &
answering=$!
DISPLAY=$display terminal_run "$chosen"
wait "$answering" || fail "own console, files chosen: no Open dialog showed"
chosen_windows=$(windows_path "$chosen")
bad_told="dump2obj:$chosen_windows\two.txt:3:expectedanumber,found\"x\""
expected_screen=three_txt.objOutputofobjfilesuccessful.Outputtingmtlfile.
expected_screen+=Outputofmtlfilesuccessful.dump2obj:1of3inputshadproblems:
expected_screen+="${bad_told}dump2obj:pressEntertoclosethiswindow"
if ((status == 2 && asked)) && [[ $screen == *"$bad_told"*"$expected_screen" ]]; then
    passed=$((passed + 1))
else
    fail "own console, files chosen: status $status, waited $asked, showing [$screen]; expected 2 once Enter was pressed after the problem, told again"
fi
expect_listing "own console, files chosen: converted" "$chosen" one.txt one_txt.obj one_txt.mtl \
    two.txt two_txt.obj two_txt.mtl three.txt three_txt.obj three_txt.mtl
like_linux "own console, a file chosen" "$chair" "$chosen" three.txt 0

# Cancelled, the dialog leaves nothing to convert, and the program ends without a question.
answer_dialog "" Escape &
answering=$!
DISPLAY=$display terminal_run "$cases/own-console"
wait "$answering" || fail "own console, dialog cancelled: no Open dialog showed"
if ((status == 1 && !asked)) && [[ $screen != *pressEnter* && $screen != *Draganddrop* ]]; then
    passed=$((passed + 1))
else
    fail "own console, dialog cancelled: status $status, showing [$screen]; expected 1 at once, without a question"
fi

# From a command prompt, whose console the program shares, the usage stays as it is.
exe_windows=$(windows_path "$exe")
printf '\r' | DISPLAY=$display SHELL=/bin/sh script -qec \
    "cd ${cases@Q} && exec timeout --foreground 120 ${wine@Q} cmd /c ${exe_windows@Q}" \
    /dev/null >"$runs/command-prompt"
screen=$(screen_of "$runs/command-prompt")
if [[ $screen == Draganddropafiletoexecutetheutility. ]]; then
    passed=$((passed + 1))
else
    fail "command prompt, no file: showing [$screen]; expected the usage alone"
fi
cp "$chair" "$cases/own-console/chair.txt"
terminal_run "$cases/own-console" chair.txt
if ((status == 0 && !asked)) && [[ $screen != *pressEnter* ]]; then
    passed=$((passed + 1))
else
    fail "own console, clean run: status $status, showing [$screen]; expected 0 without a question"
fi

# Names in other scripts show on the console as they are: it is written UTF-16.
mkdir -p "$cases/scripts"
for name in "Mes modèles.txt" 椅子.txt стул.txt; do cp "$chair" "$cases/scripts/$name"; done
terminal_run "$cases/scripts" "Mes modèles.txt" 椅子.txt стул.txt
expected_screen=
for name in Mesmodèles 椅子 стул; do
    expected_screen+="Outputtingobjfileto${name}_txt.objOutputofobjfilesuccessful."
    expected_screen+="Outputtingmtlfile.Outputofmtlfilesuccessful."
done
if ((status == 0)) && [[ $screen == *"$expected_screen"* ]]; then
    passed=$((passed + 1))
else
    fail "own console, names in three scripts: status $status, showing [$screen]"
fi

echo "windows: $passed passed, $failed failed"
((failed == 0))
