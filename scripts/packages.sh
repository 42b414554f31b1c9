# Installs the Debian packages named in "$@" that are missing (needs root and apt-get).
install_missing_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libcups2-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev cups cups-daemon cups-client
               tmux clang clang-format lintian strace)

# The fuzzer and sanitizer runtime that matches the installed clang, whatever its version.
install_clang_runtime() {
  local major
  major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] || { echo "clang++ not found or its version unreadable" >&2; return 1; }
  install_missing_packages "libclang-rt-$major-dev"
}
