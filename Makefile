# The two commands the README opens with. Each installs what is missing,
# builds what is stale, and then runs the app or every suite.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Every program; a developer build may configure fewer by hand.
COMPONENTS := config;webshell;window_rail;shell;host_api

.PHONY: run test deps webui cpp build bench package clean

run: build
	@scripts/run.sh

test: build
	@scripts/test.sh

deps:
	@scripts/install-deps.sh

# The console's static export is embedded into both C++ programs, so it is
# built first.
webui: deps
	@scripts/build-webui.sh

cpp: deps webui
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLMOOR_WERROR=ON -DVELLMOOR_COMPONENTS="$(COMPONENTS)" > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build: cpp

bench: build
	@scripts/bench.sh

# The Debian package, checked by desktop-file-validate, appstreamcli and
# lintian; it lands in $(BUILD_DIR)/package/.
package: build
	@scripts/package.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) webui/out webui/.next
