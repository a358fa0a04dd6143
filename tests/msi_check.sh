#!/bin/sh
# The Windows installer under Wine's msiexec, in a Wine prefix of the test's
# own: made by cpack as the package target makes it; its tables place what
# wixl cannot (the install location before the product is registered, the
# user's PATH); installed with /i /qn for the user alone (the files, the
# Send To shortcuts, the Start menu's entries, the registry values of the
# right-click entries, of .kmr files, of .age files under Open with (the
# default another program holds kept) and of Add/Remove Programs with the
# install location and size, the program's folder at the end of the user's
# PATH, where a Command Prompt finds it, of the version the MSI has); the
# registered commands, with %1 replaced by a real file and the key piped,
# encrypt and decrypt as the independent model's fixtures say, open a file
# the age program made, and encrypt strongly into a file that opens back; a
# raised version installs over it and leaves one entry; the older one is
# then refused with its message; /x /qn leaves the files and the registry as they
# were before, apart from the user's own files, which are untouched.
# Usage: msi_check.sh WINE CPACK CPACK_CONFIG WORK CMAKE MSI_BUILD WIXL WXS
#        PROGRAM README ICON VERSION FIXTURES OBJDUMP MSIBUILD COPYRIGHT
set -eu
wine=$1 cpack=$2 config=$3 work=$4 cmake=$5 msi_build=$6 wixl=$7 wxs=$8
program=$9
shift 9
readme=$1 icon=$2 version=$3 fixtures=$4 objdump=$5 msibuild=$6 copyright=$7

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The installers: this version's as cpack makes it, and one of a raised
# version from the same sources.
"$cmake" -E chdir "$work" "$cpack" --config "$config" -G External -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G External failed"; }
msi=$work/cpack/Xaltep-$version-win64.msi
[ -f "$msi" ] || fail "cpack made no $msi"
grep -q "  Xaltep-$version-win64.msi\$" "$work/cpack/SHA256SUMS" || fail "SHA256SUMS does not list the MSI"
raised=${version%.*}.$((${version##*.} + 1))
newer=$work/Xaltep-$raised-win64.msi
"$cmake" -DWIXL="$wixl" -DMSIBUILD="$msibuild" -DWXS="$wxs" -DPROGRAM="$program" -DREADME="$readme" \
    -DCOPYRIGHT="$copyright" -DICON="$icon" -DVERSION="$raised" -DSUMMARY="raised" -DWORK="$work/raised" \
    -DOUTPUT="$newer" -P "$msi_build" ||
    fail "no MSI of version $raised"

# The tables: the install location is set once the folders are known and
# before the product is registered; the PATH's row names its component and
# appends; the environment is written after the files and taken out before
# they go.
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
sequence() { table InstallExecuteSequence | awk -F '\t' -v a="$1" '$1 == a { print $3 }'; }
# What the program does today, in the package's comments.
msiinfo suminfo "$msi" | grep -q '^Comments: .*several.* \.kmr format.* age v1 with a passphrase' ||
    fail "the MSI's comments do not say several files, the .kmr format and age: $(msiinfo suminfo "$msi" | grep Comments)"
[ "$(table CustomAction)" = "$(printf 'SetInstallLocation\t2099\tARPINSTALLLOCATION\t[INSTALLDIR]\t')" ] ||
    fail "the custom action is $(table CustomAction)"
[ "$(sequence CostFinalize)" -lt "$(sequence SetInstallLocation)" ] &&
    [ "$(sequence SetInstallLocation)" -lt "$(sequence RegisterProduct)" ] ||
    fail "the install location is set at $(sequence SetInstallLocation), not between costing and registering"
[ "$(table Environment)" = "$(printf 'UserPath\t=-Path\t[~];[INSTALLDIR]\tUserPath')" ] ||
    fail "the Environment table holds: $(table Environment)"
[ "$(sequence RemoveEnvironmentStrings)" -lt "$(sequence RemoveFiles)" ] &&
    [ "$(sequence InstallFiles)" -lt "$(sequence WriteEnvironmentStrings)" ] ||
    fail "the environment is not written after the files or removed before them"
# .age files: no row writes a value of .age's own key (its default belongs
# to whichever program holds it); Xaltep's class is under OpenWithProgids.
# (wixl ends the keys of RegistryKey elements with a backslash.)
# The key comes through the environment: awk -v would read its backslashes.
registry_rows() { table Registry | KEY=$1 awk -F '\t' -v OFS='\t' '{ sub(/\\$/, "", $3) } $3 == ENVIRON["KEY"]'; }
registry_rows 'Software\Classes\.age' | grep . &&
    fail "the Registry table writes .age's own key (rows above)"
registry_rows 'Software\Classes\.age\OpenWithProgids' | cut -f 4 | grep -qx Xaltep.age ||
    fail "the Registry table has no Xaltep.age under .age's OpenWithProgids"

# A throw-away prefix, started detached before anything runs in it, so that
# no Wine service holds CTest's pipes; stopped and removed at the end.
WINEPREFIX=$work/prefix
WINEDEBUG=-all
LC_ALL=C.UTF-8
# No Linux menu entries for what the installer makes.
WINEDLLOVERRIDES=winemenubuilder.exe=d
export WINEPREFIX WINEDEBUG LC_ALL WINEDLLOVERRIDES
stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot did not finish"

# Every Wine call is bounded; none reads the test's input.
run() { timeout 300 "$wine" "$@" </dev/null; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
drive=$WINEPREFIX/drive_c
user=$(ls "$drive/users" | grep -v '^Public$' | head -n 1)
[ -n "$user" ] || fail "no user profile in the prefix"
home=$drive/users/$user
home_win="C:\\users\\$user"
exe_win="$home_win\\AppData\\Local\\Programs\\Xaltep\\Xaltep.exe"
installed=$home/AppData/Local/Programs/Xaltep

files() { (cd "$WINEPREFIX" && find drive_c | LC_ALL=C sort); }
# A key of the registry and all below it as key|value lines, to compare
# before and after; but for what Wine's own services change as they start
# (msiexec starts one): their count and the network cards they list.
registry() {
    run reg export "$1" "$(windows_path "$work/export.reg")" /y >/dev/null || fail "reg export $1 failed"
    iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' |
        awk '/^\[/ { key = $0; print key; next } NF && key { print key "|" $0 }' |
        grep -v '^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent\]|' |
        grep -v '^\[HKEY_LOCAL_MACHINE\\Software\\\(Wow6432Node\\\)\?Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\' |
        LC_ALL=C sort
}
# A value as reg query prints it: the default value when NAME is empty.
value() {
    if [ -z "$2" ]; then
        run reg query "$1" /ve
    else
        run reg query "$1" /v "$2"
    fi 2>/dev/null | tr -d '\r' | sed -n 's/^    [^ ].*    REG_[A-Z_]*    //p'
}
expect_value() {
    got=$(value "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 ${2:-(Default)} is \"$got\", not \"$3\""
}
# The Add/Remove Programs entries named Xaltep, as "key version", wherever
# msiexec put them: under HKCU on Windows, under HKLM in Wine 8.
entries() {
    for root in HKCU HKLM; do
        base="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
        run reg query "$base" 2>/dev/null | tr -d '\r' | grep '^HKEY.*\\{' | while read -r key; do
            [ "$(value "$key" DisplayName)" = Xaltep ] && echo "$key $(value "$key" DisplayVersion)"
        done
    done
}

# A user's PATH of their own, which the installer adds to and leaves.
run reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\mine' /f >/dev/null || fail "reg add PATH failed"
# .age files opened by another program, as the age program's installer
# would leave them.
run reg add 'HKCU\Software\Classes\.age' /ve /d age.file /f >/dev/null || fail "reg add .age failed"
# A Send To folder as Windows fills it, with an entry of the user's own.
sendto=$home/AppData/Roaming/Microsoft/Windows/SendTo
mkdir -p "$sendto"
printf 'the user'"'"'s own\r\n' >"$sendto/Mail recipient.MAPIMail"

files >"$work/files.before"
registry HKCU >"$work/hkcu.before"
registry 'HKLM\Software' >"$work/hklm.before"

# Installed for the user alone, with no elevation asked.
run msiexec /i "$(windows_path "$msi")" /qn /l*v "$(windows_path "$work/install.log")" ||
    fail "msiexec /i /qn failed: $?"
cmp "$installed/Xaltep.exe" "$program" || fail "the installed Xaltep.exe is not the one built"
cmp "$installed/README.txt" "$readme" || fail "the installed README.txt is not the one built"
cmp "$installed/COPYRIGHT.txt" "$copyright" || fail "the installed COPYRIGHT.txt is not the one built"
"$objdump" -h "$installed/Xaltep.exe" >"$work/sections" || fail "objdump -h failed"
grep -q ' \.text ' "$work/sections" || fail "no sections read from the installed Xaltep.exe"
! grep ' \.debug_' "$work/sections" || fail "the installed Xaltep.exe is not stripped"
files >"$work/files.installed"
LC_ALL=C comm -13 "$work/files.before" "$work/files.installed" >"$work/files.added"
! grep -i 'Program Files' "$work/files.added" || fail "the installer wrote under Program Files"
grep -qx "drive_c/users/$user/AppData/Local/Programs/Xaltep/Xaltep.exe" "$work/files.added" ||
    fail "Xaltep.exe is not new in the user's programs folder"

# Send To: shortcuts to the installed program (its path in the link's
# ANSI or UTF-16 strings), the strong one with the argument -s (a string
# of two characters, its count first, in UTF-16 or ANSI; Wine counts the
# terminating zero it writes too).
link=$sendto/Xaltep.lnk
for shortcut in "$link" "$sendto/Xaltep strong.lnk"; do
    [ -f "$shortcut" ] || fail "no Send To shortcut $shortcut: $(grep SendTo "$work/files.added")"
    { strings -a "$shortcut"; strings -a -el "$shortcut"; } | grep -qiF "$exe_win" ||
        fail "the Send To shortcut $shortcut does not lead to $exe_win"
done
od -An -tx1 -v "$sendto/Xaltep strong.lnk" | tr -s ' \n' '  ' | grep -Eq ' 0[23] 00 (2d 00 73 00|2d 73) ' ||
    fail "the strong Send To shortcut does not give -s"

# The Start menu: the program, which says how to start it, and README.txt.
menu=$home/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
for pair in "Xaltep.lnk=$exe_win" "Xaltep README.lnk=${exe_win%Xaltep.exe}README.txt"; do
    [ -f "$menu/${pair%%=*}" ] || fail "no Start menu entry ${pair%%=*}: $(grep 'Start Menu' "$work/files.added")"
    { strings -a "$menu/${pair%%=*}"; strings -a -el "$menu/${pair%%=*}"; } | grep -qiF "${pair#*=}" ||
        fail "the Start menu entry ${pair%%=*} does not lead to ${pair#*=}"
done

# Nothing in HKLM but Windows Installer's own records (and, in Wine, the
# Add/Remove Programs entry); every value of the installer's in HKCU.
registry 'HKLM\Software' >"$work/hklm.installed"
LC_ALL=C comm -13 "$work/hklm.before" "$work/hklm.installed" |
    grep -v '^\[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\\(Installer\|Uninstall\)\\' &&
    fail "the installer wrote the HKLM values above"
classes='HKCU\Software\Classes'
command="\"$exe_win\" \"%1\""
expect_value "$classes\\*\\shell\\Xaltep" "" "Encrypt or decrypt with Xaltep"
expect_value "$classes\\*\\shell\\Xaltep" Icon "$exe_win,0"
expect_value "$classes\\*\\shell\\Xaltep\\command" "" "$command"
expect_value "$classes\\*\\shell\\XaltepStrong" "" "Encrypt strongly with Xaltep"
expect_value "$classes\\*\\shell\\XaltepStrong" Icon "$exe_win,0"
expect_value "$classes\\*\\shell\\XaltepStrong\\command" "" "\"$exe_win\" -s \"%1\""
expect_value "$classes\\.kmr" "" Xaltep.kmr
expect_value "$classes\\Xaltep.kmr\\DefaultIcon" "" "$exe_win,0"
expect_value "$classes\\Xaltep.kmr\\shell\\open\\command" "" "$command"
# .age keeps the default it had; Xaltep is offered under Open with.
expect_value "$classes\\.age" "" age.file
run reg query "$classes\\.age\\OpenWithProgids" /v Xaltep.age >/dev/null 2>&1 ||
    fail "no Xaltep.age under .age's OpenWithProgids"
expect_value "$classes\\Xaltep.age\\DefaultIcon" "" "$exe_win,0"
expect_value "$classes\\Xaltep.age\\shell\\open\\command" "" "$command"
# What the program reads to name the menus when run with no file.
expect_value 'HKCU\Software\Xaltep' RightClick 0x1
expect_value 'HKCU\Software\Xaltep' SendTo 0x1

# The user's PATH ends with the program's folder, after what the user had;
# a Command Prompt started afresh, elsewhere, finds the program by its name,
# and it is the version the MSI says.
install_dir_win=${exe_win%Xaltep.exe}
expect_value 'HKCU\Environment' PATH "C:\mine;$install_dir_win"
printf 'cd /d C:\\\r\nXaltep --version\r\n' >"$work/path.bat"
[ "$(run cmd /c "$(windows_path "$work/path.bat")" 2>&1 | tr -d '\r' | tail -n 1)" = "Xaltep.exe $version" ] ||
    fail "Xaltep --version in a Command Prompt did not give Xaltep.exe $version"

# Add/Remove Programs: one entry, with the name, the version, the publisher,
# no Modify or Repair button, and the icon.
entries >"$work/entries"
[ "$(wc -l <"$work/entries")" -eq 1 ] || fail "not one Xaltep entry: $(cat "$work/entries")"
entry=$(cut -d ' ' -f 1 "$work/entries")
expect_value "$entry" DisplayVersion "$version"
expect_value "$entry" Publisher Xaltep
expect_value "$entry" NoModify 0x1
expect_value "$entry" NoRepair 0x1
expect_value "$entry" InstallLocation "$install_dir_win"
# The size: Windows Installer writes EstimatedSize from the File table's
# sizes (Wine writes the value, as 0), which are the installed files' own.
[ -n "$(value "$entry" EstimatedSize)" ] || fail "the entry has no EstimatedSize"
for name in Xaltep.exe README.txt COPYRIGHT.txt; do
    listed=$(table File | awk -F '\t' -v n="$name" '$3 == n { print $4 }')
    [ "$listed" = "$(stat -c %s "$installed/$name")" ] || fail "the File table gives $name $listed bytes"
done
product_icon=$(run reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' |
    sed -n 's/^    ProductIcon    REG_SZ    //p')
[ -n "$product_icon" ] || fail "no product icon registered"
cmp "$drive/$(printf '%s' "${product_icon#C:\\}" | tr '\\' /)" "$icon" ||
    fail "the product icon $product_icon is not Xaltep's icon"

# The registered commands as Explorer runs them: %1 replaced by a file, here
# in a folder with a space in its name (not under Documents, which Wine links
# to the Linux home), and the key piped from a key file.
# Expected bytes from the fixtures, made by an independent model.
docs="$drive/My files"
mkdir -p "$docs"
printf 'Xaltep!\r\n' >"$docs/key.txt"
[ "$(head -c 7 "$docs/key.txt")" = "$(cat "$fixtures/known_key.txt")" ] || fail "the fixtures' key changed"
cp "$fixtures/known_plain.bin" "$docs/plain one.bin"
cp "$fixtures/known_cipher.bin" "$docs/report two.bin.kmr"
docs_win="C:\\My files"
run_registered() { # KEY FILE [KEY_FILE]: runs KEY's command on FILE, in docs
    registered=$(value "$1" "")
    [ "$(printf '%s' "$registered" | grep -o '"%1"' | wc -l)" -eq 1 ] || fail "$1 has no one \"%1\""
    line=$(printf '%s' "$registered" | sed "s/%1/$(printf '%s' "$docs_win\\$2" | sed 's/[\\&/]/\\&/g')/")
    printf '%s < "%s"\r\n' "$line" "$docs_win\\${3:-key.txt}" >"$work/run.bat"
    run cmd /c "$(windows_path "$work/run.bat")" >"$work/run.out" 2>&1 ||
        { cat "$work/run.out"; fail "$line failed: $?"; }
}
run_registered "$classes\\*\\shell\\Xaltep\\command" "plain one.bin"
cmp "$docs/plain one.bin.kmr" "$fixtures/known_cipher.bin" || fail "the right-click entry did not encrypt as the model"
run_registered "$classes\\Xaltep.kmr\\shell\\open\\command" "report two.bin.kmr"
cmp "$docs/report two.bin" "$fixtures/known_plain.bin" || fail "opening a .kmr file did not decrypt as the model"
# A file the age program made (tests/fixtures/age_fixtures.txt: its
# passphrase, and its plain text, byte i = (31 * i + 7) mod 256).
printf 'fixture passphrase \303\251t\303\251\r\n' >"$docs/passphrase.txt"
cp "$fixtures/age_two_chunks.age" "$docs/three.age"
run_registered "$classes\\Xaltep.age\\shell\\open\\command" three.age passphrase.txt
python3 -c 'import sys; sys.stdout.buffer.write(bytes((31 * i + 7) % 256 for i in range(70000)))' |
    cmp - "$docs/three" || fail "opening a .age file did not decrypt as the age program made it"
# Encrypted strongly: an age file, which opens back to the bytes it held.
cp "$fixtures/known_plain.bin" "$docs/four.bin"
run_registered "$classes\\*\\shell\\XaltepStrong\\command" four.bin
[ "$(head -n 1 "$docs/four.bin.age")" = age-encryption.org/v1 ] ||
    fail "the strong right-click entry did not write an age file"
mv "$docs/four.bin" "$docs/four.bin.kept"
run_registered "$classes\\Xaltep.age\\shell\\open\\command" four.bin.age
cmp "$docs/four.bin" "$fixtures/known_plain.bin" || fail "the strong file did not open back"
(cd "$docs" && sha256sum -- * >"$work/user.sums")

# A raised version replaces this one: one entry remains, of the new version.
run msiexec /i "$(windows_path "$newer")" /qn /l*v "$(windows_path "$work/upgrade.log")" ||
    fail "msiexec /i of version $raised failed: $?"
entries >"$work/entries"
[ "$(wc -l <"$work/entries")" -eq 1 ] || fail "not one entry after the upgrade: $(cat "$work/entries")"
expect_value "$(cut -d ' ' -f 1 "$work/entries")" DisplayVersion "$raised"
[ -f "$installed/Xaltep.exe" ] && [ -f "$link" ] || fail "the upgrade left no program or shortcut"

# The older one is refused over it, and changes nothing: the newer version
# is detected and the launch conditions stop it before any file is copied.
# Under /qn Wine neither shows nor logs the refusal's message: that it is the
# package's is all the test can see of it.
if run msiexec /i "$(windows_path "$msi")" /qn /l*v "$(windows_path "$work/downgrade.log")"; then
    fail "version $version installed over $raised"
fi
grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$work/downgrade.log" ||
    fail "the newer version was not detected: see $work/downgrade.log"
grep -q 'Action start [0-9:]*: LaunchConditions\.' "$work/downgrade.log" &&
    ! grep -q 'Action start [0-9:]*: InstallFiles\.' "$work/downgrade.log" ||
    fail "the older version was not stopped by its launch conditions"
grep -aqF 'A newer version of Xaltep is already installed. To install this older one, first uninstall' "$msi" ||
    fail "the MSI holds no message for an older version"
entries >"$work/entries"
[ "$(wc -l <"$work/entries")" -eq 1 ] && grep -q " $raised\$" "$work/entries" ||
    fail "the refused older version changed the entries: $(cat "$work/entries")"

# Uninstalled: every file, folder and registry value as before the install,
# and the user's files as they were.
run msiexec /x "$(windows_path "$newer")" /qn /l*v "$(windows_path "$work/uninstall.log")" ||
    fail "msiexec /x /qn failed: $?"
(cd "$docs" && sha256sum -c --quiet "$work/user.sums") || fail "the uninstall changed the user's files"
{
    cat "$work/files.before"
    echo "drive_c/My files"
    (cd "$WINEPREFIX" && find "drive_c/My files" -type f)
    # Windows Installer's own folders, which stay on Windows too.
    echo "drive_c/users/$user/AppData/Roaming/Microsoft/Installer"
    echo "drive_c/windows/Installer"
} | LC_ALL=C sort -u >"$work/files.expected"
files >"$work/files.after"
diff "$work/files.expected" "$work/files.after" || fail "the uninstall left the files above (> added, < gone)"
# Windows Installer keeps its own keys, empty (HKCU's Software\Microsoft\
# Installer and HKLM's ...\CurrentVersion\Installer, and keys below them), as
# on Windows: no value, and no name of Xaltep's.
# The user's PATH is theirs again. Wine's msiexec leaves the separator
# it put before the program's folder (one per version installed), where
# Windows takes it out: an empty entry, which finds nothing.
path_after=$(value 'HKCU\Environment' PATH)
case $path_after in
'C:\mine' | 'C:\mine;' | 'C:\mine;;') ;;
*) fail "the uninstall left the user's PATH as \"$path_after\"" ;;
esac
registry HKCU | grep -v '^\[HKEY_CURRENT_USER\\Environment\]|"PATH"=' >"$work/hkcu.after"
grep -v '^\[HKEY_CURRENT_USER\\Environment\]|"PATH"=' "$work/hkcu.before" >"$work/hkcu.kept" &&
    mv "$work/hkcu.kept" "$work/hkcu.before"
registry 'HKLM\Software' >"$work/hklm.after"
for hive in hkcu hklm; do
    LC_ALL=C comm -3 "$work/$hive.before" "$work/$hive.after" |
        grep -v '^	\[HKEY_[A-Z_]*\\Software\\Microsoft\\\(Windows\\CurrentVersion\\\)\?Installer\(\\[^]|]*\)\?\]$' &&
        fail "the uninstall left $hive as above (tabbed: added, else gone)"
done
product=$(cut -d ' ' -f 1 "$work/entries" | sed 's/.*\\//')
grep -iF -e xaltep -e .kmr -e "$product" "$work/hkcu.after" "$work/hklm.after" &&
    fail "the uninstall left the registry values above"
echo "installed, upgraded, refused the older version and uninstalled cleanly"
