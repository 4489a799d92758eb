# Two entry points, each of which sets up a fresh machine on its own:
#   make run   installs, builds (release) and serves one session in the foreground
#   make test  installs, builds (debug, sanitizers on) and runs every test
.PHONY: run test deps build-release build-debug

JOBS ?= $(shell nproc)
# Serve one session in the foreground, so the announcement and any error stay
# on this terminal; override for other options, e.g. RUN_ARGS='--foreground -p 60001'.
RUN_ARGS ?= --foreground

deps:
	scripts/install-deps

build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

run: build-release
	build/release/src/quenlar $(RUN_ARGS)

test: build-debug
	ctest --preset debug -j $(JOBS)
