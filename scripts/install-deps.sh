#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Safe to run again; run as root (or through sudo) on Debian 12.
set -euo pipefail

packages=(
  # toolchain; the sources' layout check (scripts/format.sh)
  build-essential g++-12 cmake ninja-build ccache pkg-config git lld clang-format-14
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libglm-dev
  # the director benchmark's peer (oneTBB's parallel_for)
  libtbb-dev
  # the immediate-mode GUI benchmark's peer (Dear ImGui)
  libimgui-dev
  # compression and image dependencies
  zlib1g-dev liblz4-dev lz4 liblzma-dev xz-utils libpng-dev libjpeg62-turbo-dev
  # text, physics, data and toolkit dependencies
  libfreetype-dev libbox2d-dev rapidjson-dev libstb-dev libgc-dev nlohmann-json3-dev
  libboost-dev libzxing-dev libsparsehash-dev libglu1-mesa-dev
  # digests of the managed base-class library (MD5, SHA-1)
  libssl-dev
  # libraries under the platform stand-in layers
  libsdl2-dev libegl-dev libegl1-mesa-dev libgles-dev libgles2-mesa-dev libgl1-mesa-dri
  libcurl4-openssl-dev libenet-dev libbullet-dev libastcenc-dev
  # system fonts; the no-backup attribute's check in the tests (getfattr)
  libfontconfig-dev attr
  # the default font's bytes and the sprite scene's bitmap font (DejaVu Sans), and the CJK faces
  # the default font's fallback names reach (Noto Sans CJK)
  fonts-dejavu-core fonts-noto-cjk
  # the text layout benchmark's peer (shaping)
  libharfbuzz-dev
  # the shader description language: scanner and parser generators; GLSL checks of the built-in shaders
  bison flex glslang-tools
  # dev-time fuzzing of the archive reader (libFuzzer, -DVELTO_FUZZ=ON with clang)
  clang libclang-rt-14-dev
  # the player test that shows shutdown opens no data file
  strace
  # the base library's regular expressions (PCRE2, UTF-16 code units)
  libpcre2-dev
  # the sound kit's Vorbis decoder; sox makes the audio content and the codec tests' references
  libvorbis-dev sox
  # the game's data build: SVG sprites rasterised with rsvg-convert, spoken cues with espeak-ng
  librsvg2-bin espeak-ng
  # the loopback game, match and web-API peers the tests start (WebSocket and HTTPS over a test CA
  # made with openssl), and the widget goldens' reference drawings
  python3 python3-websockets python3-pil openssl
  # the audio source benchmark renders its peer scene through OpenAL Soft's loopback device
  libopenal-dev
  # the X server the window runs of the tests open their window on
  xvfb
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
