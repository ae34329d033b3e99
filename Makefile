# The README's commands. Each does its own set-up on a fresh Debian machine.
JOBS ?= 2

.PHONY: all test build setup configure clean

all: build

setup:
	@tools/setup.sh

configure: setup
	@cmake --preset linux >/dev/null
	@cmake --preset windows >/dev/null

build: configure
	cmake --build --preset linux -j $(JOBS)
	cmake --build --preset windows -j $(JOBS)

test: build
	@status=0; ctest --test-dir build/linux --output-on-failure -j $(JOBS) || status=$$?; \
	 tools/wine.sh --stop; exit $$status

clean:
	rm -rf build
