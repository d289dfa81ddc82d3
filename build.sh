#!/usr/bin/env bash
# The suite's one entry point.
#   ./build.sh test    install what the build needs, build the test flavour, run every test
#                      (the fuzz targets replay their corpora there; clang checks their syntax;
#                      the fuzz flavour is configured too), build the threaded parts' tests
#                      with ThreadSanitizer (the tsan flavour) beside those runs, at the lowest
#                      priority, and then run them: a race report fails the run
#   ./build.sh tsan    only the tsan flavour's part of the test command
#   ./build.sh bench   build the release flavour and run the benchmarks of bench/
#   ./build.sh fuzz    build the libFuzzer targets (clang) and fuzz each for $FUZZ_SECONDS (60)
#   ./build.sh run [program [arguments]]
#                      build the release flavour's programs, write the App Paths entries once (install
#                      folder: the binaries' folder), register the build's watermark server
#                      for scripts (unless an installed one is) and start the program (the
#                      folder gallery by default) on $DISPLAY
#   ./build.sh install copy the programs with what ships to ~/.local/lib/imagesuite, write the
#                      App Paths entries for it, link the programs into ~/.local/bin and write
#                      their desktop entries (albums and settings are the user's, in
#                      ~/.local/share/imagesuite, whichever binaries run)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

# Debian packages the build and the tests need.
PACKAGES=(cmake ninja-build g++ gcc clang libclang-rt-14-dev lld pkg-config
          libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev
          locales python3 python3-pil python3-numpy imagemagick libgcrypt20-dev
          libfreetype-dev libfontconfig-dev fonts-ipafont-gothic libjpeg-turbo-progs
          libjpeg62-turbo-dev liblnk-utils libpng-dev libtiff-dev libtiff-tools libexif-dev
          libimage-exiftool-perl netpbm pngcheck gifsicle giflib-tools
          xdg-utils python3-scipy python3-opencv python3-shapely python3-skimage
          icoutils mingw-w64
          ffmpeg libavcodec-dev libavformat-dev libavutil-dev libmagick++-6.q16-dev libswscale-dev
          libcurl4-openssl-dev libvips-tools
          python3-pyftpdlib
          libx11-dev libxext-dev libxcursor-dev libxfixes-dev xvfb xauth xdotool x11-apps x11-utils
          openbox
          xclip python3-gi gir1.2-gtk-3.0
          libcairo2-dev libcups2-dev libxss-dev cups-daemon cups-client cups-ipp-utils poppler-utils
          qpdf img2pdf
          libsane-dev libsane1
          libswresample-dev libpulse-dev libcdio-paranoia-dev
          procps desktop-file-utils tango-icon-theme libnotify-bin)

ensure_packages() {
  local missing=() name
  local -A installed=()
  # One query for the whole list (it fails for the names it does not know: those are missing).
  while read -r name; do installed[$name]=1; done < <(
    dpkg-query -W -f='${Status} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null |
      sed -n 's/^install ok installed //p')
  for p in "${PACKAGES[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update </dev/null
    $sudo apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
  fi
}

# Builds the libFuzzer targets with clang. With a time, each target fuzzes for that many
# seconds; with none (FUZZ_SECONDS=0) it only runs over its seed corpus.
fuzz_targets() {
  local secs=${1:-0}
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$JOBS"
  for f in "$ROOT"/build/fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    local name corpus work log
    name=$(basename "$f"); name=${name#fuzz_}
    corpus="$ROOT/fuzz/corpus/$name"
    work=$(mktemp -d); log=$(mktemp)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    if [ "$secs" -gt 0 ]; then
      echo "fuzzing $name for ${secs}s"
      "$f" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "$work" >"$log" 2>&1 \
        || { tail -50 "$log"; echo "fuzzer $name failed"; exit 1; }
    else
      "$f" -runs=0 -rss_limit_mb=2048 -timeout=10 "$work" >"$log" 2>&1 \
        || { tail -50 "$log"; echo "fuzz target $name failed on its corpus"; exit 1; }
    fi
    rm -rf "$work" "$log"
  done
}

# The install folder of ./build.sh install is the release flavour's install prefix, so that a
# copy of an installed program (a screen saver) finds the libraries there.
INSTALL_DIR="$HOME/.local/lib/imagesuite"

# Builds the programs of the release flavour and what they load (target `programs`: no
# benchmarks) quietly. The packages are checked only when the flavour was never configured or
# its configuration or build fails; then the build is tried once more. The install prefix is
# this user's INSTALL_DIR when the flavour is first configured and for `release_build install`;
# otherwise the configured one stays: the link of every installed program depends on its
# length (the build's run path is padded to the installed one's length), so that a run of
# another user (another $HOME) would relink the programs that are running.
release_build() {
  local prefix=()
  if [ "${1:-}" = install ] || [ ! -f build/release/CMakeCache.txt ]; then
    prefix=(-DCMAKE_INSTALL_PREFIX="$INSTALL_DIR")
  fi
  if [ -f build/release/CMakeCache.txt ] &&
    cmake --preset release "${prefix[@]}" >/dev/null &&
    cmake --build --preset release -j "$JOBS" --target programs >&2; then
    return
  fi
  ensure_packages >&2
  cmake --preset release "${prefix[@]}" >/dev/null
  cmake --build --preset release -j "$JOBS" --target programs >&2
}
BIN="$ROOT/build/release/bin"

# Builds the tests of the threaded parts with ThreadSanitizer (target tsan_tests: those
# executables and what they load).
tsan_build() {
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$JOBS"
}

# The test command's temporary folder: the builds and every test run write their temporary
# files in a folder of the command's own ($TMPDIR for all they start; each test executable makes
# its own inside it and removes it at its end). At the end the command checks that its runs left
# nothing there and nothing new in the temporary folder it was given ($TMPDIR, else /tmp), and
# names every leftover. An X server's socket folder (.X11-unix), made by the first server a
# machine starts and kept by the system, is not a leftover.
tmp_watch_start() {
  MACHINE_TMP=${TMPDIR:-/tmp}
  MACHINE_TMP=${MACHINE_TMP%/}
  TMP_BEFORE=$(ls -A "$MACHINE_TMP" | LC_ALL=C sort)
  RUN_TMP=$(mktemp -d "$MACHINE_TMP/imagesuite-test.XXXXXX")
  chmod 711 "$RUN_TMP"  # passed through by the tests' print servers' filters (user lp)
  trap 'rm -rf "$RUN_TMP"' EXIT
  export TMPDIR=$RUN_TMP
}
tmp_watch_end() {
  local left new
  left=$(ls -A "$RUN_TMP")
  rm -rf "$RUN_TMP"
  new=$(comm -13 <(printf '%s\n' "$TMP_BEFORE") <(ls -A "$MACHINE_TMP" | LC_ALL=C sort) |
        grep -vx -e "$(basename "$RUN_TMP")" -e .X11-unix || true)
  [ -z "$left$new" ] && return 0
  if [ -n "$left" ]; then
    echo "build.sh: the test runs left files in their temporary folder:" >&2
    sed 's/^/  /' <<<"$left" >&2
  fi
  if [ -n "$new" ]; then
    echo "build.sh: the test command left new files in $MACHINE_TMP:" >&2
    sed 's/^/  /' <<<"$new" >&2
  fi
  return 1
}

# Runs the tests of the tsan flavour (label tsan); any report fails its run. Twice as many runs
# as cores: under ThreadSanitizer a run waits part of its time (for its workers, windows and
# the processes it starts), and nothing else is left to use those cores then.
tsan_runs() {
  local log="$ROOT/build/tsan/Testing/tsan-runs.log"
  local runs=$((JOBS * 2))
  mkdir -p "$(dirname "$log")"
  ctest --preset tsan -j "$runs" --output-log "$log" && return 0
  # A run the sanitizer's runtime ends because it cannot map a shadow ("ThreadSanitizer failed
  # to allocate", errno 12; the runs' TSAN_OPTIONS avoid the known cause) reported no race.
  # Only such runs, and only while no run reported a race, are run again, at most twice more.
  local attempt
  for attempt in 1 2; do
    if ! grep -q "ThreadSanitizer failed to allocate" "$log" ||
       grep -q "WARNING: ThreadSanitizer" "$log"; then
      return 1
    fi
    echo "build.sh: the sanitizer's runtime could not map memory; the failed runs again" >&2
    ctest --preset tsan -j "$runs" --rerun-failed --output-log "$log" && return 0
  done
  return 1
}

# The programs a person starts, with their names in the desktop's menus; the starter opens
# pictures.
PROGRAMS=(albumshelf foldergallery hidestarter)
declare -A JAPANESE=([albumshelf]="アルバム棚" [foldergallery]="フォルダギャラリー"
                     [hidestarter]="透かしビューア")
# Their icons in the desktop's menus: names of the freedesktop icon naming rules, which the
# Tango theme (a package of the list above) and the common desktop themes carry.
declare -A ICON=([albumshelf]="x-office-address-book" [foldergallery]="emblem-photos"
                 [hidestarter]="image-x-generic")
IMAGE_TYPES="image/bmp;image/jpeg;image/png;image/gif;image/tiff;image/x-portable-anymap;"

desktop_entry() {  # program, installed binary
  local p=$1 exe=$2 exec_line="$2" mime=""
  if [ "$p" = hidestarter ]; then exec_line="$exe %F"; mime="MimeType=$IMAGE_TYPES"; fi
  printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=$p" "Name[ja]=${JAPANESE[$p]}" \
    "Exec=$exec_line" "Icon=${ICON[$p]}" "Terminal=false" "Categories=Graphics;" $mime
}

case "${1:-}" in
  run)
    shift
    program=${1:-foldergallery}
    [ $# -gt 0 ] && shift
    if [ -z "${DISPLAY:-}" ] || [ "${IMAGESUITE_DISPLAY:-}" = none ]; then
      echo "$program needs a display: DISPLAY is not set" >&2
      exit 2
    fi
    release_build
    if [ ! -x "$BIN/$program" ]; then echo "no program $program in $BIN" >&2; exit 1; fi
    "$BIN/suitesetup"
    # Scripts reach the watermark server through its registration: the build's own server
    # unless an installed one is registered (./build.sh install registers that).
    [ -f "$HOME/.local/lib/imagesuite/libhidecom.so" ] || "$BIN/regsvr32" -s "$BIN/libhidecom.so"
    exec "$BIN/$program" "$@"
    ;;
  install)
    release_build install
    dest="$INSTALL_DIR"
    mkdir -p "$dest" "$HOME/.local/bin" "$HOME/.local/share/applications"
    # The build's install rules: the programs, libraries, plug-ins and data folders, never the
    # tests, benchmarks, fuzz targets or the tests' stand-ins (cmake/Suite.cmake).
    cmake --install "$ROOT/build/release" --prefix "$dest" >/dev/null
    "$dest/suitesetup" --replace
    for p in "${PROGRAMS[@]}"; do
      [ -x "$dest/$p" ] || continue
      ln -sf "$dest/$p" "$HOME/.local/bin/$p"
      desktop_entry "$p" "$dest/$p" >"$HOME/.local/share/applications/imagesuite-$p.desktop"
    done
    # The watermark servers: hidecom for scripts, hideshell for the file managers (its desktop
    # entry and GNOME Files script).
    "$dest/regsvr32" -s "$dest/libhidecom.so"
    "$dest/shellmenu" --register '{58D3F1B6-0A2E-4C97-A41D-92E7B6C3F805}' \
      "$dest/libhideshell.so" watermark
    programs/hideshell/desktop_files.sh "$dest" "$HOME/.local/share/applications" \
      "$HOME/.local/share/nautilus/scripts"
    # Python scripts import suitecom (python/) from the user's site folder.
    site=$(/usr/bin/python3 -m site --user-site)
    mkdir -p "$site" && echo "$dest/python" >"$site/imagesuite.pth"
    echo "installed in $dest"
    ;;
  test)
    ensure_packages
    tmp_watch_start
    # The fuzz flavour must keep configuring (seconds, beside the test flavour's configuring: each
    # takes one core); its libFuzzer build is ./build.sh fuzz.
    cmake --preset fuzz >/dev/null &
    fuzz_configure=$!
    cmake --preset test
    wait "$fuzz_configure"
    cmake --build --preset test -j "$JOBS"
    # The tsan flavour builds while the test flavour's tests run, at the lowest priority: the
    # runs leave the cores idle part of their time (they wait for displays, windows and the
    # processes they start), and the build takes only what they leave.
    mkdir -p build/tsan
    tsan_log="$ROOT/build/tsan/build.log"
    (renice -n 19 -p "$BASHPID" >/dev/null || true; tsan_build) >"$tsan_log" 2>&1 &
    tsan_builder=$!
    tests_passed=1
    ctest --preset test -j "$JOBS" || tests_passed=0
    if ! wait "$tsan_builder"; then
      tail -50 "$tsan_log"
      echo "build.sh: the tsan flavour's build failed (log: $tsan_log)" >&2
      exit 1
    fi
    echo "tsan flavour built (log: $tsan_log)"
    [ "$tests_passed" = 1 ] || { tmp_watch_end || true; exit 1; }
    tsan_passed=1
    tsan_runs || tsan_passed=0
    tmp_watch_end || exit 1
    [ "$tsan_passed" = 1 ]
    ;;
  tsan)
    ensure_packages
    tmp_watch_start
    tsan_build
    tsan_passed=1
    tsan_runs || tsan_passed=0
    tmp_watch_end || exit 1
    [ "$tsan_passed" = 1 ]
    ;;
  bench)
    ensure_packages
    cmake --preset release
    cmake --build --preset release -j "$JOBS"
    if [ -x bench/compare ]; then bench/compare; else
      for b in build/release/bin/*_bench; do [ -x "$b" ] && "$b"; done
    fi
    ;;
  fuzz)
    ensure_packages
    fuzz_targets "${FUZZ_SECONDS:-60}"
    ;;
  *)
    echo "usage: $0 test|tsan|bench|fuzz|run [program [arguments]]|install" >&2
    exit 2
    ;;
esac
