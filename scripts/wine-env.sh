# Sourced: the Wine environment of one build tree.
#   VELTRIM_BUILD  the build tree (required)
# One prefix per build tree, created on first use and reused.
export WINEPREFIX="$VELTRIM_BUILD/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs on prefix creation.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] && [ -s "$VELTRIM_BUILD/.xvfb-display" ]; then
  export DISPLAY=":$(cat "$VELTRIM_BUILD/.xvfb-display")"
fi
