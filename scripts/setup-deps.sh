#!/usr/bin/env bash
# Installs the Debian 12 packages that Quillmere needs to build, run and test; with --fuzz, also
# what scripts/fuzz.sh needs (clang with its sanitizer and libFuzzer runtimes).
# Only what is missing is installed; nothing is downloaded from anywhere else.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsqlite3-dev
  qt6-base-dev qt6-tools-dev qt6-qpa-plugins fonts-dejavu-core
  libcurl4-openssl-dev ca-certificates
  libfmt-dev libhowardhinnant-date-dev uuid-dev libsodium-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  libbenchmark-dev libsqlitecpp-dev libsoci-dev
  valgrind time
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; then
  # Name the package that cannot be had, rather than leaving the reader to search apt's output.
  for p in "${missing[@]}"; do
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$p" >/dev/null 2>&1; then
      echo "error: the package '$p' could not be installed" >&2
    fi
  done
  exit 1
fi
