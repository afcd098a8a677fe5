# Korvel: `make run` and `make test` set up a fresh Debian 12 machine, build and go.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_TYPE ?= RelWithDebInfo
# ccache hits across clones in other folders (CI builds a fresh clone): paths relative to here, no cwd in the hash.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# The Node.js 20 that scripts/setup.sh fetches when the system's is older than 20.19 (Debian 12 has 18);
# when the system's is new enough the folder does not exist and this changes nothing.
export PATH := $(CURDIR)/tools/node/bin:$(PATH)
FRONT_SRC := $(shell find src public -type f 2>/dev/null) index.html splash.html vite.config.ts tsconfig.json package-lock.json

.PHONY: setup frontend core build run test test-core test-unit test-e2e lint cycles bench

setup:
	@scripts/setup.sh

dist/.stamp: $(FRONT_SRC)
	npm run build
	@touch $@

frontend: setup dist/.stamp

# Configured on every build: cheap, and it picks up areas whose CMakeLists appeared since the last run.
core: setup frontend
	cmake -S core -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) > $(BUILD).configure.log || { cat $(BUILD).configure.log; exit 1; }
	cmake --build $(BUILD) -j $(JOBS)

build: core

run: build
	@scripts/run.sh $(BUILD)/korvel

test-core: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-unit: setup
	npx vitest run

test-e2e: build
	npm run test:e2e

# ESLint (with the front end's layer rules), the TypeScript formatting and the C++ formatting.
lint: setup
	npm run lint
	find core \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

# No import cycles among the front end's modules, type-only imports included, and no include cycles among the core's
# files (a header and its source counted as one).
cycles: setup
	npm run cycles
	node scripts/includeCycles.mjs

test: test-core test-unit test-e2e lint cycles

# Builds the core's benchmarks, then times whole rebuilds through the real loopback host as the page waits for them.
bench: setup frontend
	cmake -S core -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	KORVEL_EXE=$(BUILD)-bench/korvel node bench/host/rebuildPath.mjs
