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
want libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' 
# Further needs, each PACKAGE:COMMAND or PACKAGE:/path/of/a/file.
for extra in "$@"; do
  pkg=${extra%%:*}; what=${extra#*:}
  case $what in
    /*) want "$pkg" test -e "$what" ;;
    *) want "$pkg" command -v "$what" ;;
  esac
done

[ -z "$need" ] && exit 0
echo "setup: installing$need" >&2
if [ "$(id -u)" = 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run="sudo -n"
else
  echo "setup: cannot install$need: not root and no sudo" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$run apt-get update -qq >/dev/null || true
if ! $run apt-get install -y -qq --no-install-recommends $need >/dev/null; then
  echo "setup: apt-get could not install:$need" >&2
  exit 1
fi
