# Two entry points, each of which sets up a fresh machine on its own:
#   make run   installs, builds the server (release) and serves one session in the foreground
#   make test  installs, builds debug (sanitizers on) and release (-O2, what
#              `make run` serves) and runs every test on both, then builds the
#              Windows build and runs its tests under wine
# and `make windows` builds the Windows build (cross-built with mingw-w64),
# `make windows-zip` its download.
.PHONY: run test deps build-server build-release build-debug install uninstall deb \
        windows windows-deps test-windows

JOBS ?= $(shell nproc)
# Serve one session in the foreground, so the announcement and any error stay
# on this terminal; override for other options, e.g. RUN_ARGS='--foreground -p 60001'.
RUN_ARGS ?= --foreground
# Where `make install` puts the server and its manual page, and takes them
# away again with `make uninstall`; DESTDIR stages the tree elsewhere.
PREFIX ?= /usr/local
DESTDIR ?=
# 1: `make install` also installs bin/vivo-server, a link to quenlar, for a
# client that runs the standard server program by its name.
VIVO_SERVER_LINK ?=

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

# The libraries of the Windows build, cross-built from Debian's sources into
# build/windows-deps (a second run does nothing).
windows-deps: deps
	JOBS=$(JOBS) scripts/windows-deps

# The build lists each test program's tests under wine: the prefix is made
# first, so that no listing waits for it.
windows: windows-deps
	cmake --preset windows
	scripts/wine-run build/windows/wine --boot
	cmake --build --preset windows -j $(JOBS)

# quenlar-<version>-windows-x86_64.zip in build/windows: quenlar.exe,
# LICENSE and README-windows.txt (`make windows` makes it too).
.PHONY: windows-zip
windows-zip: windows-deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target windows-zip

run: build-server
	build/release/src/quenlar $(RUN_ARGS)

# The three suites run even when one fails, so one run shows every failure;
# the Windows one builds first, after the Linux ones have run.
test: build-debug build-release
	@status=0; \
	ctest --preset debug -j $(JOBS) || status=1; \
	ctest --preset release -j $(JOBS) || status=1; \
	$(MAKE) --no-print-directory test-windows || status=1; \
	exit $$status

# The Windows suite under wine, in the build's wine prefix, whose wineserver
# runs from before the first test to after the last. Its end-to-end tests
# are a Linux program of the release build (tests/e2e_windows), which drives
# quenlar.exe with the Linux test client. A test that fails is run once
# more: now and then wine fails to start one of many programs started side
# by side (a program that never runs, or a console host that does not come
# up), which says nothing of the program under test; a test that fails
# twice fails the suite.
test-windows: windows build-release
	@status=0; \
	scripts/wine-run build/windows/wine --start; \
	ctest --preset windows -j $(JOBS) --repeat until-pass:2 || status=1; \
	scripts/wine-run build/windows/wine --stop; \
	exit $$status

# The same as `cmake --install build/release --prefix $(PREFIX)`, after
# building the release server when needed.
install: build-server
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"
ifeq ($(VIVO_SERVER_LINK),1)
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)" --component vivo-server-link
endif

uninstall: build-server
	DESTDIR="$(DESTDIR)" cmake -DBUILD_DIR=build/release -DPREFIX="$(PREFIX)" -P cmake/uninstall.cmake

# quenlar_<version>_<arch>.deb in build/release/package; prints its path.
deb: build-server
	@cd build/release && log=$$(cpack -G DEB 2>&1) || { echo "$$log" >&2; exit 1; }; \
	  echo "$$log" | sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p'
