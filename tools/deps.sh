# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh.
# libboost-dev (Boost.Beast and Boost.Asio) and nlohmann-json3-dev: the live server of `fleet serve`;
# python3-websocket: its test, a viewer over the WebSocket.
FLEET_PACKAGES="cmake g++ make pkg-config libgtest-dev libbenchmark-dev liblua5.4-dev libcli11-dev librsvg2-bin libpng-dev binutils libboost-dev nlohmann-json3-dev python3-websocket"

# The fuzz targets (./test.sh --fuzz): clang 14 and its runtimes, libFuzzer among them.
FLEET_FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"

# The clang build (./test.sh --clang): clang, and for its check of the modules as MSVC compiles
# them (tests/msvc: clang-cl in MSVC mode) clang-cl (in clang-tools) and the MinGW-w64 C, Windows
# and C++ headers.
FLEET_CLANG_PACKAGES="clang clang-tools g++-mingw-w64-x86-64"

# The command that runs a command as root: nothing for root, sudo for a user who has it. A user
# without sudo is told what to run as root, and the script stops with exit code 10.
FLEET_EXIT_NEEDS_ROOT=10
fleet_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "fleet: this needs root, and sudo is not installed. Run as root:" >&2
    echo "  $*" >&2
    echo "then run this again (FLEET_NO_APT=1 skips the package check)." >&2
    exit $FLEET_EXIT_NEEDS_ROOT
  fi
}

# Installs with apt-get whatever of the packages (and FLEET_PACKAGES) is missing. FLEET_NO_APT=1
# skips this: the build then finds what it finds.
fleet_install_deps() {
  [ -n "${FLEET_NO_APT:-}" ] && return 0
  local missing=""
  for p in $FLEET_PACKAGES "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "fleet: these Debian packages are missing, and installing them needs root (sudo is not installed)." >&2
    echo "Run as root:" >&2
    echo "  apt-get update && apt-get install -y$missing" >&2
    echo "then run this again (FLEET_NO_APT=1 skips the package check)." >&2
    exit $FLEET_EXIT_NEEDS_ROOT
  fi
  echo "Installing Debian packages with apt-get:$missing"
  fleet_as_root apt-get update -qq
  # Through sudo the environment is reset, so the frontend is set by env inside the command.
  fleet_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
}

# The browser test of the run report (tests/report), for ./test.sh only: headless Chromium with
# its WebDriver and Selenium. run.sh does not need them.
FLEET_BROWSER_PACKAGES="chromium chromium-driver python3-selenium"

# The Windows build (./test.sh --windows): the MinGW-w64 cross compiler, wine to run the programs,
# and Lua 5.4 from Debian's source package, unpacked under the build folder given ($1/lua),
# since Debian ships no Lua built for Windows. When apt knows no source of lua5.4 yet, a deb-src
# entry is added beside the machine's own: the address, suite and component of the entry that
# serves the binary package (as apt-cache policy reports it), signed by the same key.
FLEET_WINDOWS_PACKAGES="g++-mingw-w64-x86-64 wine wine64 dpkg-dev googletest"
FLEET_SOURCES_LIST=/etc/apt/sources.list.d/fleet-src.sources

# Prints the deb-src stanza for the archive that serves liblua5.4-dev, or fails.
fleet_lua_source_entry() {
  local origin uri dist suite component key
  origin=$(apt-cache policy liblua5.4-dev 2>/dev/null |
    awk '$1 ~ /^[0-9]+$/ && $2 ~ /:\/\// && $NF == "Packages" { print $2, $3; exit }')
  [ -n "$origin" ] || return 1
  uri=${origin%% *}
  dist=${origin#* }
  suite=${dist%%/*}
  component=main
  [ "$dist" != "$suite" ] && component=${dist#*/}
  # The key of the machine's own entry for that address: Signed-By of a deb822 stanza, or the
  # signed-by option of a one-line entry.
  key=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk -v uri="$uri" 'BEGIN { RS = ""; FS = "\n" }
      { has = 0; k = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { n = split(substr($i, 6), u, " "); for (j = 1; j <= n; j++) if (u[j] == uri || u[j] == uri "/") has = 1 }
          if ($i ~ /^Signed-By:/) { k = substr($i, 11); sub(/^ +/, "", k) }
        }
        if (has && k != "") { print k; exit } }')
  if [ -z "$key" ]; then
    key=$(cat /etc/apt/sources.list 2>/dev/null /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v uri="$uri" '$1 == "deb" && ($0 ~ uri) && match($0, /signed-by=[^] ]+/) { print substr($0, RSTART + 10, RLENGTH - 10); exit }')
  fi
  printf '%s\n' "Types: deb-src" "URIs: $uri" "Suites: $suite" "Components: $component"
  [ -n "$key" ] && printf 'Signed-By: %s\n' "$key"
  return 0
}

fleet_windows_deps() {
  local build="$1"
  fleet_install_deps $FLEET_WINDOWS_PACKAGES
  ls "$build"/lua/lua5.4-*/src/lua.h >/dev/null 2>&1 && return 0
  if ! apt-cache showsrc lua5.4 2>/dev/null | grep -q '^Package: lua5.4$'; then
    local entry
    if ! entry=$(fleet_lua_source_entry); then
      echo "apt has no entry that serves liblua5.4-dev, so no source entry can be made for it" >&2
      return 1
    fi
    echo "Adding the source entry for lua5.4 to apt: $FLEET_SOURCES_LIST"
    printf '%s\n' "$entry" | fleet_as_root tee "$FLEET_SOURCES_LIST" >/dev/null
    fleet_as_root apt-get update -qq
  fi
  mkdir -p "$build/lua"
  echo "Unpacking the Lua 5.4 sources in $build/lua"
  if ! (cd "$build/lua" && apt-get source lua5.4 >apt-source.log 2>&1) ||
     ! ls "$build"/lua/lua5.4-*/src/lua.h >/dev/null 2>&1; then
    cat "$build/lua/apt-source.log" >&2
    echo "apt-get source lua5.4 failed" >&2
    return 1
  fi
}
