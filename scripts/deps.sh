# Debian packages the project needs, and their installation. Sourced by the
# scripts in this folder.

# What building the plug-in and the host needs (all the demo needs).
CORVANE_PACKAGES=(
  cmake g++ make pkg-config
  libboost-dev libssl-dev libcli11-dev libcrypt-dev
  libsqlite3-dev
  libmosquitto-dev nlohmann-json3-dev
)

# What the tests and benchmarks need besides (fmt is listed for the project's
# own use; no code includes it yet). The sanitized test build is compiled
# with clang, linked with lld and driven by Ninja (scripts/test).
CORVANE_TEST_PACKAGES=(
  clang-14 libclang-rt-14-dev lld-14 ninja-build
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libfmt-dev
  mosquitto mosquitto-clients
  chromium
)

# Only the load benchmark (scripts/bench-load) needs these.
CORVANE_BENCH_PACKAGES=(wrk nginx)

# What the fuzz targets need besides (scripts/fuzz): Debian's clang with its
# libFuzzer and sanitizer runtimes.
CORVANE_FUZZ_PACKAGES=(
  clang-14 libclang-rt-14-dev
)

# The missing ones of the packages named; with --node, Node.js and npm too.
corvane_missing_packages() {
  local node=0 missing=()
  if [ "${1:-}" = --node ]; then node=1; shift; fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "$node" = 1 ]; then
    # Node.js may come from elsewhere than Debian; only its absence matters.
    command -v node >/dev/null || missing+=(nodejs)
    command -v npm >/dev/null || missing+=(npm)
  fi
  echo "${missing[@]}"
}

# Installs what building needs (as root; otherwise prints the command).
corvane_install_packages() {
  corvane_install_missing $(corvane_missing_packages "${CORVANE_PACKAGES[@]}")
}

# Installs what building and testing need.
corvane_install_test_packages() {
  corvane_install_missing $(corvane_missing_packages --node "${CORVANE_PACKAGES[@]}" "${CORVANE_TEST_PACKAGES[@]}")
}

# Installs what building and the load benchmark need.
corvane_install_bench_packages() {
  corvane_install_missing $(corvane_missing_packages --node "${CORVANE_PACKAGES[@]}" "${CORVANE_BENCH_PACKAGES[@]}")
}

# Installs what building and fuzzing need.
corvane_install_fuzz_packages() {
  corvane_install_missing $(corvane_missing_packages "${CORVANE_PACKAGES[@]}" "${CORVANE_FUZZ_PACKAGES[@]}")
}

corvane_install_missing() {
  local missing="$*"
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

# The browser tests drive Debian's chromium through playwright-core and check
# pages with axe-core (tests/browser/package.json).
corvane_install_node_modules() {
  local dir="$1"
  if [ ! -d "$dir/node_modules/playwright-core" ] || [ ! -d "$dir/node_modules/axe-core" ] ||
     [ "$dir/package.json" -nt "$dir/node_modules/.installed" ]; then
    (cd "$dir" && npm install --no-audit --no-fund --loglevel=error && touch node_modules/.installed)
  fi
}

# Writes CTest's resource spec for a run of $1 jobs to the file $2: $1 "cpu"
# slots, one for each test that keeps a core busy (the tests that mostly
# wait take none), and two "chromium" slots: at most two page tests run a
# browser at once.
corvane_write_resource_spec() {
  printf '{\n  "version": {"major": 1, "minor": 0},\n  "local": [{"cpu": [{"id": "0", "slots": %d}], "chromium": [{"id": "0", "slots": 2}]}]\n}\n' \
    "$1" > "$2"
}
