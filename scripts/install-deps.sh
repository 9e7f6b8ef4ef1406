#!/bin/sh
# Installs every Debian package the build, the application and the tests need.
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PACKAGES="build-essential cmake pkg-config ninja-build \
  juce-modules-source juce-tools \
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig-dev \
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev \
  libflac-dev libvorbis-dev libogg-dev \
  libgtest-dev libbenchmark-dev clang libclang-rt-14-dev \
  liblilv-dev xvfb xdotool imagemagick x11-utils fonts-dejavu-core jackd2 jalv lilv-utils \
  python3 time sox libsox-fmt-base sndfile-programs parallel \
  lintian desktop-file-utils sordi lv2-dev dpkg-dev file help2man librsvg2-bin"
# scripts/idle-cpu.sh minimises the window, which takes a window manager.
PACKAGES="$PACKAGES openbox"
# The LV2 hosts the tests run the plug-in in (tests/system/lv2_hosts_test.sh and
# lv2_audacity_test.sh).
PACKAGES="$PACKAGES ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  gstreamer1.0-plugins-bad ecasound audacity"
# The tests of the window at the screen's scale: a desktop's XSETTINGS manager, and what
# jalv.qt5 needs to embed a plug-in's window.
PACKAGES="$PACKAGES xsettingsd libqt5x11extras5"
# The renderer's cluster recipes (tests/render/slurm_test.sh and ssh_test.sh): a Slurm
# of this machine with munge, and an sshd with rsync standing in for other machines.
PACKAGES="$PACKAGES slurm-wlm munge openssh-server openssh-client rsync"
# The browser page: emscripten compiles its engine (scripts/web-build.sh); its tests
# (tests/web/web_page_test.py) run Debian's Chromium, headless, driven through its
# WebDriver by Python's Selenium.
PACKAGES="$PACKAGES emscripten chromium chromium-driver python3-selenium"
# The cross builds (scripts/cross.sh): Windows x64 with MinGW-w64, run under Wine and
# packed by NSIS, and Linux arm64 with the aarch64 compilers and the arm64 development
# packages, run under qemu-user.
PACKAGES="$PACKAGES g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 zip nsis \
  g++-aarch64-linux-gnu qemu-user"
ARM64_PACKAGES="libasound2-dev:arm64 libjack-jackd2-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64 \
  libx11-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64 libxext-dev:arm64 \
  libflac-dev:arm64 libvorbis-dev:arm64 libogg-dev:arm64 libgtest-dev:arm64 libjpeg-dev:arm64 libpng-dev:arm64"

missing=""
for p in $PACKAGES $ARM64_PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# The Windows build's codec and image libraries are built from Debian's source packages.
SOURCES_LIST=/etc/apt/sources.list.d/vorra-debian-sources.sources
has_sources() { apt-cache showsrc flac 2>/dev/null | grep -q '^Package: flac'; }
if [ -n "$missing" ] || ! has_sources; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then $SUDO dpkg --add-architecture arm64; fi
  if ! has_sources; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      | $SUDO tee "$SOURCES_LIST" >/dev/null
  fi
  $SUDO apt-get update -q
  # jackd2 asks about realtime priority through debconf; the answer does not matter here.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
  # An arm64 library must be the same version as its amd64 twin, so the C library and
  # the kernel headers come along at the version the arm64 ones have.
  $SUDO apt-get install -y -q --no-install-recommends $missing libc6 libc6-dev linux-libc-dev
fi
