#!/bin/sh
# Info-ZIP's unzip reads what veltrim-appendzip appends to a program, without
# a warning (exit status 0), and gives back the same bytes; appended again,
# the last archive is the one read; `file` still sees the program.
#   check-appendzip.sh WINE-RUN BUILD-DIR TOOL
set -eu
WINE_RUN=$1 BUILD=$2 TOOL=$3
WORK=$(mktemp -d /tmp/veltrim-appendzip.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# A holder longer than the end record's search, of bytes that are no archive.
head -c 70000 /dev/zero | tr '\0' 'M' > "$WORK/holder.exe"
i=0; while [ $i -lt 200 ]; do printf 'Instalacja %d=Installation %d\r\n' $i $i; i=$((i + 1)); done > "$WORK/english"
printf 'ok' > "$WORK/tiny"
"$WINE_RUN" "$BUILD" "$TOOL" "$WORK/holder.exe" VeltrimRS_EN "$WORK/english" tiny.txt "$WORK/tiny"
unzip -t -q "$WORK/holder.exe"
unzip -p "$WORK/holder.exe" VeltrimRS_EN | cmp - "$WORK/english"
unzip -p "$WORK/holder.exe" tiny.txt | cmp - "$WORK/tiny"
printf 'second' > "$WORK/second"
"$WINE_RUN" "$BUILD" "$TOOL" "$WORK/holder.exe" VeltrimRS_EN "$WORK/second"
unzip -t -q "$WORK/holder.exe"
unzip -p "$WORK/holder.exe" VeltrimRS_EN | cmp - "$WORK/second"
[ "$(unzip -Z1 "$WORK/holder.exe")" = VeltrimRS_EN ]
# A program with its archive is still a program to `file`.
cp "$TOOL" "$WORK/program.exe"
"$WINE_RUN" "$BUILD" "$TOOL" "$WORK/program.exe" VeltrimRS_EN "$WORK/english"
unzip -t -q "$WORK/program.exe"
file "$WORK/program.exe" | grep -q 'PE32+ executable' || { file "$WORK/program.exe"; exit 1; }
echo "unzip reads the appended archives; file still calls the program a PE32+ program"
