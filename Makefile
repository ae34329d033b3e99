# The README's commands. Each does its own set-up on a fresh Debian machine.
JOBS ?= 2
# The tests spend most of their time waiting on the programs they start: twice as many run
# at once as there are compile jobs.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
FUZZ_SECONDS ?= 300

.PHONY: all run test build setup configure clean fuzz bench soak

all: build

# The demo: the Linux scheduler in a program folder of its own under build/demo, with one
# job due at the next minute, in the foreground until Ctrl-C. Its autostart entry stays
# inside the demo folder.
run: setup
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux -j $(JOBS) --target ovsched ovsched_demo >/dev/null
	@build/linux/ovsched_demo build/demo build/linux/ovsched
	@cd build/demo && XDG_CONFIG_HOME="$$PWD/config" exec ./ovsched

setup:
	@tools/setup.sh

configure: setup
	@cmake --preset linux >/dev/null
	@cmake --preset windows >/dev/null
	@cmake --preset linux-asan >/dev/null
	@cmake --preset fuzz >/dev/null

build: configure
	cmake --build --preset linux -j $(JOBS)
	cmake --build --preset windows -j $(JOBS)
	cmake --build --preset linux-asan -j $(JOBS)
	cmake --build --preset fuzz -j $(JOBS)

# Native and Wine, then the sanitizer build, then the fuzz targets over their seeds and
# for a short while each. Every group runs; the first failure decides the exit code.
test: build
	@status=0; \
	 ctest --test-dir build/linux --output-on-failure -j $(TEST_JOBS) || status=1; \
	 tools/wine.sh --stop; \
	 ctest --test-dir build/linux-asan --output-on-failure -j $(TEST_JOBS) || status=1; \
	 ctest --test-dir build/fuzz --output-on-failure -j $(JOBS) || status=1; \
	 exit $$status

# Each fuzz target explores for FUZZ_SECONDS.
fuzz: setup
	@cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@status=0; for target in build/fuzz/fuzz/fuzz_*; do \
	   name=$${target##*/fuzz_}; log=build/fuzz/work/$$name.log; mkdir -p build/fuzz/work/$$name; \
	   if $$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	        build/fuzz/work/$$name fuzz/corpus/$$name >$$log 2>&1; then \
	     echo "$$name: clean, $$(grep -o 'number_of_executed_units: [0-9]*' $$log | grep -o '[0-9]*') runs"; \
	   else status=1; echo "$$name: FAILED"; grep -A20 -E 'ERROR|SUMMARY' $$log | head -40; fi; \
	 done; exit $$status

# Speed and memory figures against their targets; inputs are generated under build/.
bench: setup
	@tools/setup.sh libbenchmark-dev:/usr/include/benchmark/benchmark.h gdu:gdu
	@cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)
	@bench/run.sh build/linux

# The real scheduler for SOAK_SECONDS over 10,000 job files, SOAK_STARTS of them scheduled,
# while the backup application runs: the passes keep their rhythm, every job starts once,
# memory stays flat and the run history stays under 2 MiB.
SOAK_SECONDS ?= 600
SOAK_STARTS ?= 1000
soak: setup
	@cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target ovsched ovsched_soak job_probe
	@build/linux/soak/ovsched_soak build/linux $(SOAK_SECONDS) $(SOAK_STARTS)

clean:
	rm -rf build
