#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, and only those missing.
# Quiet when everything is there.
lumora_install_deps() {
    local wanted=(g++ cmake ninja-build pkg-config libssl-dev qt6-base-dev
                  libgtest-dev libgmock-dev libbenchmark-dev iproute2 libxml2-utils
                  clang libclang-rt-14-dev xvfb xdotool locales
                  g++-mingw-w64-x86-64-posix wine64 googletest imagemagick unzip python3
                  msitools wixl osslsigncode fonts-wine "$@")
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
