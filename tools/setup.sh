#!/bin/sh
# Installs what the build and the tests need and is missing, with apt-get as root or
# through sudo. Stops with a message naming whatever cannot be installed.
set -eu

need=""
want() { # want PACKAGE TEST-COMMAND...
  pkg=$1; shift
  if ! "$@" >/dev/null 2>&1; then need="$need $pkg"; fi
}
want cmake command -v cmake
want g++ command -v g++
want make command -v make
want googletest test -f /usr/src/googletest/CMakeLists.txt
want g++-mingw-w64-x86-64 command -v x86_64-w64-mingw32-g++-posix
want wine64 sh -c 'command -v wine64 || dpkg -L wine64 | grep -q /wine64$'
want util-linux command -v flock
want faketime test -f /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
want clang command -v clang++
want libacl1-dev test -f /usr/include/acl/libacl.h
want libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' 
# The session bus: sd-bus for the desktop notifications, a bus daemon for their tests.
want libsystemd-dev test -f /usr/include/systemd/sd-bus.h
want dbus-daemon command -v dbus-daemon
# Further needs, each PACKAGE:COMMAND or PACKAGE:/path/of/a/file.
for extra in "$@"; do
  pkg=${extra%%:*}; what=${extra#*:}
  case $what in
    /*) want "$pkg" test -e "$what" ;;
    *) want "$pkg" command -v "$what" ;;
  esac
done

# The locales the tests run the scheduler under, made with localedef when missing.
test_locales="ja_JP ko_KR nb_NO en_US zh_CN"
want locales test -f /usr/share/i18n/charmaps/UTF-8.gz

if [ "$(id -u)" = 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run="sudo -n"
else
  run="none"
fi

make_locales() {
  for l in $test_locales; do
    locale -a 2>/dev/null | grep -qx "$l.utf8" && continue
    if [ "$run" = none ]; then
      echo "setup: the locale $l.UTF-8 is missing (not root and no sudo): its tests are skipped" >&2
      continue
    fi
    echo "setup: making the locale $l.UTF-8" >&2
    $run localedef -i "$l" -f UTF-8 "$l.UTF-8" >/dev/null 2>&1 ||
      echo "setup: localedef could not make $l.UTF-8: its tests are skipped" >&2
  done
}

if [ -z "$need" ]; then
  make_locales
  exit 0
fi
echo "setup: installing$need" >&2
if [ "$run" = none ]; then
  echo "setup: cannot install$need: not root and no sudo" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$run apt-get update -qq >/dev/null || true
if ! $run apt-get install -y -qq --no-install-recommends $need >/dev/null; then
  echo "setup: apt-get could not install:$need" >&2
  exit 1
fi
make_locales
