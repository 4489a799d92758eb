# Two entry points, each of which sets up a fresh machine on its own:
#   make run   installs, builds the server (release) and serves one session in the foreground
#   make test  installs, builds debug (sanitizers on) and release (-O2, what
#              `make run` serves) and runs every test on both
.PHONY: run test deps build-server build-release build-debug

JOBS ?= $(shell nproc)
# Serve one session in the foreground, so the announcement and any error stay
# on this terminal; override for other options, e.g. RUN_ARGS='--foreground -p 60001'.
RUN_ARGS ?= --foreground

deps:
	scripts/install-deps

# The release build holds the tests and the benchmarks too; serving needs only
# the server.
build-server: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target quenlar

build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

run: build-server
	build/release/src/quenlar $(RUN_ARGS)

# Both suites run even when the first fails, so one run shows every failure.
test: build-debug build-release
	@status=0; \
	ctest --preset debug -j $(JOBS) || status=1; \
	ctest --preset release -j $(JOBS) || status=1; \
	exit $$status
