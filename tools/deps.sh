# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh.
FLEET_PACKAGES="cmake g++ make pkg-config libgtest-dev libbenchmark-dev liblua5.4-dev libcli11-dev librsvg2-bin libpng-dev binutils"

fleet_install_deps() {
  local missing=""
  for p in $FLEET_PACKAGES "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# The browser test of the run report (tests/report), for ./test.sh only: headless Chromium with
# its WebDriver and Selenium. run.sh does not need them.
FLEET_BROWSER_PACKAGES="chromium chromium-driver python3-selenium"

# The Windows build (./test.sh --windows): the MinGW-w64 cross compiler, wine to run the programs,
# and Lua 5.4 from Debian's source package, unpacked under the build folder given ($1/lua),
# since Debian ships no Lua built for Windows. Adds the deb-src entry that apt-get source needs.
FLEET_WINDOWS_PACKAGES="g++-mingw-w64-x86-64 wine wine64 dpkg-dev"
FLEET_SOURCES_LIST=/etc/apt/sources.list.d/fleet-src.sources

fleet_windows_deps() {
  local build="$1"
  fleet_install_deps $FLEET_WINDOWS_PACKAGES
  ls "$build"/lua/lua5.4-*/src/lua.h >/dev/null 2>&1 && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ ! -f "$FLEET_SOURCES_LIST" ]; then
    echo "Adding Debian's source packages to apt: $FLEET_SOURCES_LIST"
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm" "Components: main" \
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $sudo tee "$FLEET_SOURCES_LIST" >/dev/null
    $sudo apt-get update -qq
  elif ! apt-cache showsrc lua5.4 2>/dev/null | grep -q '^Package: lua5.4$'; then
    $sudo apt-get update -qq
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
