#!/usr/bin/env bash
# tools/install-deps.sh: installs everything the build, the tests and the program need on Debian 12.
# Run as root. Idempotent: a stamp of this script's contents makes a rerun return at once.
set -euo pipefail

PREFIX=${QUENLOR_DEPS:-/opt/quenlor1-deps}
script_sum=$(sha256sum "$0" | cut -c1-16)
stamp="$PREFIX/.installed-$script_sum"
if [ -f "$stamp" ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt_lock=(-o DPkg::Lock::Timeout=300)

SYSTEM_PACKAGES=(
  cmake ninja-build pkg-config g++ dpkg-dev ccache mold
  liblua5.4-dev libcjson-dev libssl-dev libarchive-dev zlib1g-dev libzstd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvulkan-dev mesa-vulkan-drivers vulkan-tools glslang-tools glslc spirv-tools
  xvfb xauth curl libdw-dev
  libx11-dev libxext-dev libxcursor-dev libxi-dev libxfixes-dev libxrandr-dev libxss-dev
  libasound2-dev libpulse-dev libudev-dev libdbus-1-dev
  xorriso mame-tools zip
  libnice-dev libusrsctp-dev coturn openssl libboost1.81-dev
)
missing=()
for p in "${SYSTEM_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get "${apt_lock[@]}" update -qq
  # glslc is not in every archive; glslang-tools alone is enough.
  if ! apt-get "${apt_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"; then
    missing=("${missing[@]/glslc/}")
    apt-get "${apt_lock[@]}" install -y -qq --no-install-recommends ${missing[@]}
  fi
fi

# Newer Debian releases, through a private apt configuration: the system's sources are never
# touched and nothing from them is installed as a system package.
APT_DIR="$PREFIX/apt"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/etc/preferences.d" \
  "$APT_DIR/etc/sources.list.d" "$APT_DIR/work"
: > "$APT_DIR/status"
cat > "$APT_DIR/etc/newer.sources" <<SRC
Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: trixie sid forky
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
papt=(-o "Dir::Etc::SourceList=$APT_DIR/etc/newer.sources" -o "Dir::Etc::SourceParts=$APT_DIR/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$APT_DIR/etc/preferences" -o "Dir::Etc::PreferencesParts=$APT_DIR/etc/preferences.d"
  -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache" -o "Dir::State::status=$APT_DIR/status"
  -o "Acquire::Check-Valid-Until=false" -o "DPkg::Lock::Timeout=300" -o "APT::Sandbox::User=root")
apt-get "${papt[@]}" update -qq

fetch_source() {  # name version files-that-must-exist...
  local name=$1 version=$2
  local dir="$APT_DIR/work/$name"
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get "${papt[@]}" source --download-only "$name=$version" >/dev/null 2>&1) || true
  local dsc
  dsc=$(ls "$dir"/*.dsc 2>/dev/null | head -n 1)
  if [ -z "$dsc" ]; then
    echo "install-deps: cannot fetch the source of $name $version" >&2
    exit 1
  fi
  (cd "$dir" && dpkg-source --no-check -x "$(basename "$dsc")" src >/dev/null)
  echo "$dir/src"
}

fetch_binary() {  # name version -> unpacked folder
  local name=$1 version=$2
  local dir="$APT_DIR/work/$name"
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get "${papt[@]}" download "$name=$version" >/dev/null)
  dpkg -x "$dir"/*.deb "$dir/root"
  echo "$dir/root"
}

jobs=$(nproc)

# SDL3, built into the prefix.
sdl_src=$(fetch_source libsdl3 3.2.10+ds-1)
cmake -S "$sdl_src" -B "$APT_DIR/work/sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX/sdl3" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF \
  -DSDL_X11=ON -DSDL_VULKAN=ON -DSDL_ALSA=ON -DSDL_PULSEAUDIO=ON -DSDL_DUMMYVIDEO=ON -DSDL_DUMMYAUDIO=ON \
  -DSDL_OFFSCREEN=ON -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF \
  -DSDL_SNDIO=OFF -DSDL_OPENGLES=OFF -DSDL_HIDAPI_LIBUSB=OFF >/dev/null
cmake --build "$APT_DIR/work/sdl-build" -j "$jobs" >/dev/null
cmake --install "$APT_DIR/work/sdl-build" >/dev/null

# Dear ImGui sources, compiled in the project's own build.
imgui_src=$(fetch_source imgui 1.92.2b+ds-1)
rm -rf "$PREFIX/imgui" && mkdir -p "$PREFIX/imgui/backends"
cp "$imgui_src"/imgui*.cpp "$imgui_src"/imgui*.h "$imgui_src"/imconfig.h "$imgui_src"/imstb_*.h "$PREFIX/imgui/"
cp "$imgui_src"/backends/imgui_impl_sdl3.* "$imgui_src"/backends/imgui_impl_vulkan.* "$PREFIX/imgui/backends/"

# volk and Vulkan Memory Allocator, headers and sources only.
volk_root=$(fetch_binary libvulkan-volk-dev 1.4.304.0-1)
rm -rf "$PREFIX/volk" && mkdir -p "$PREFIX/volk"
cp "$(find "$volk_root" -name volk.c | head -n 1)" "$(find "$volk_root" -name volk.h | head -n 1)" "$PREFIX/volk/"
vma_root=$(fetch_binary libvulkan-memory-allocator-dev 3.2.1+dfsg-1)
rm -rf "$PREFIX/vma" && mkdir -p "$PREFIX/vma"
cp "$(find "$vma_root" -name vk_mem_alloc.h | head -n 1)" "$PREFIX/vma/"

# libchdr.
chdr_src=$(fetch_source libchdr 0.3.0+dfsg-1)
cmake -S "$chdr_src" -B "$APT_DIR/work/chdr-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX/chdr" -DWITH_SYSTEM_ZLIB=ON -DWITH_SYSTEM_ZSTD=ON \
  -DBUILD_SHARED_LIBS=ON -DINSTALL_STATIC_LIBS=ON >/dev/null
cmake --build "$APT_DIR/work/chdr-build" -j "$jobs" >/dev/null
cmake --install "$APT_DIR/work/chdr-build" >/dev/null

# Lua 5.4 sources, compiled as C++ in the project's own build (cmake/lua.cmake). Only the upstream
# tarball is needed; it is checked against the archive's index like every other download.
lua_dir="$APT_DIR/work/lua5.4"
rm -rf "$lua_dir" && mkdir -p "$lua_dir"
for v in 5.4.9-2 5.4.9-1; do
  (cd "$lua_dir" && apt-get "${papt[@]}" source --download-only "lua5.4=$v" >/dev/null 2>&1) || true
  [ -f "$lua_dir/lua5.4_5.4.9.orig.tar.gz" ] && break
done
if [ ! -f "$lua_dir/lua5.4_5.4.9.orig.tar.gz" ]; then
  echo "install-deps: cannot fetch the source of lua5.4 5.4.9" >&2
  exit 1
fi
tar -xzf "$lua_dir/lua5.4_5.4.9.orig.tar.gz" -C "$lua_dir"
rm -rf "$PREFIX/lua5.4" && mkdir -p "$PREFIX/lua5.4"
cp "$lua_dir"/lua-5.4.9/src/*.c "$lua_dir"/lua-5.4.9/src/*.h "$PREFIX/lua5.4/"
rm -f "$PREFIX/lua5.4/lua.c" "$PREFIX/lua5.4/luac.c"

rm -rf "$APT_DIR/work" "$APT_DIR/cache/archives/"*.deb
rm -f "$PREFIX"/.installed-*
touch "$stamp"
echo "install-deps: done ($PREFIX)"
