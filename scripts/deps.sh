# Debian packages the project needs, and their installation. Sourced by the
# scripts in this folder.

CORVANE_PACKAGES=(
  cmake g++ make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libcpp-httplib-dev libssl-dev libfmt-dev libcli11-dev libcrypt-dev
  libboost-dev libmosquitto-dev nlohmann-json3-dev mosquitto
  chromium
)

corvane_missing_packages() {
  local missing=()
  for p in "${CORVANE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Node.js may come from elsewhere than Debian; only its absence matters.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  echo "${missing[@]}"
}

corvane_install_packages() {
  local missing
  missing=$(corvane_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: $missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  else
    echo "Missing Debian packages: $missing" >&2
    echo "Install them with:  sudo apt-get install $missing" >&2
    exit 1
  fi
}

# The browser tests drive Debian's chromium through playwright-core.
corvane_install_node_modules() {
  local dir="$1"
  if [ ! -d "$dir/node_modules/playwright-core" ] || [ "$dir/package.json" -nt "$dir/node_modules/.installed" ]; then
    (cd "$dir" && npm install --no-audit --no-fund --loglevel=error && touch node_modules/.installed)
  fi
}
