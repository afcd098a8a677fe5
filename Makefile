# Korvel: `make run` and `make test` set up a fresh Debian 12 machine, build and go.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_TYPE ?= RelWithDebInfo
FRONT_SRC := $(shell find src public -type f 2>/dev/null) index.html splash.html vite.config.ts tsconfig.json package-lock.json

.PHONY: setup frontend core build run test test-core test-unit test-e2e bench

setup:
	@scripts/setup.sh

dist/.stamp: $(FRONT_SRC)
	npm run build
	@touch $@

frontend: setup dist/.stamp

$(BUILD)/build.ninja:
	cmake -S core -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE)

core: setup frontend $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build: core

run: build
	@scripts/run.sh $(BUILD)/korvel

test-core: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-unit: setup
	npx vitest run

test-e2e: build
	npm run test:e2e

test: test-core test-unit test-e2e

bench: setup frontend
	cmake -S core -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
