#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: when everything is present it installs nothing and touches no package list.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  clang libclang-rt-14-dev            # libFuzzer targets and their runtime
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev nlohmann-json3-dev
  zlib1g-dev libpng-dev libssl-dev libcurl4-openssl-dev libicu-dev
  libharfbuzz-dev libfreetype-dev     # text shaping and glyph coverage of the GUI toolkit
  fonts-paratype fonts-jetbrains-mono # the embedded fonts (PT Sans, JetBrains Mono)
  juce-modules-source-data            # the official VST3 interface headers (pluginterfaces/)
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri   # OpenGL through EGL, Mesa's llvmpipe
  libcairo2-dev                       # path drawings
  libx11-dev libx11-xcb-dev libxcursor-dev libxkbcommon-dev libxkbcommon-x11-dev xvfb   # windows; Xvfb for their tests
  xclip                               # a second clipboard client for the editor's copy test
  zenity xdg-utils                    # the programs the editor starts: file dialogs, the opener (xdg-open)
  librtaudio-dev librtmidi-dev libjack-jackd2-dev   # the standalone host's devices and MIDI
  libasound2-dev                      # ALSA's messages, which the standalone host sends to its log
  jackd2                              # the JACK server (dummy driver) the host tests run against
  ffmpeg                              # the walkthrough's video encoder (libx264) and ffprobe
  python3-numpy                       # tools/recordings/make_recordings.py (the guitar recordings)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
