# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh.
FLEET_PACKAGES="cmake g++ make pkg-config libgtest-dev libbenchmark-dev liblua5.4-dev librsvg2-bin libpng-dev binutils"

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
