# make run   installs what is missing, builds, and starts KORVITUS in work/
# make test  installs what is missing, builds, and runs every test
# make web   builds the web page in build-web/; make web-run serves it

# The machine: MACHINE=z100 on the command line, or KORVITUS_MACHINE as the
# program itself takes it from the environment.
MACHINE ?= $(or $(KORVITUS_MACHINE),pc)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

DEB_PACKAGES = build-essential cmake ninja-build pkg-config googletest libgtest-dev \
  libbenchmark-dev libpng-dev libsdl2-dev libchafa-dev console-setup-linux \
  libcli11-dev nlohmann-json3-dev clang libgif-dev emscripten chromium clang-format clang-tidy

.PHONY: run test build deps sanitize fuzz bench lint clean web web-run

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
	@# npm comes with Debian's nodejs as a package of its own, or with another nodejs.
	@command -v npm >/dev/null || { SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq npm; }
	@# What the web tests drive Debian's chromium with (package-lock.json).
	@[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund

# Profile-guided: the headless program is first built in $(PGO_BUILD) to
# record its branches while it draws a few images (tools/pgo_train.sh), and
# $(BUILD) is then built with what it recorded. The images are drawn again
# only when that program has changed; the stamp "trained" then has the
# program's objects in $(BUILD) built again.
PGO_BUILD = $(BUILD)-pgo
PROFILES = $(abspath $(PGO_BUILD))/profiles

build: deps
	cmake -S . -B $(PGO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVITUS_PGO=generate \
	  -DKORVITUS_PGO_DIR=$(PROFILES)
	cmake --build $(PGO_BUILD) -j $(JOBS) --target korvitus-headless
	@if [ ! -e $(PROFILES)/trained ] || [ $(PGO_BUILD)/korvitus-headless -nt $(PROFILES)/trained ]; then \
	  echo "tools/pgo_train.sh $(PGO_BUILD)/korvitus-headless"; \
	  rm -rf $(PROFILES) && tools/pgo_train.sh $(PGO_BUILD)/korvitus-headless && touch $(PROFILES)/trained; \
	fi
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVITUS_PGO=use \
	  -DKORVITUS_PGO_DIR=$(PROFILES)
	cmake --build $(BUILD) -j $(JOBS)

# The PC works in work/, the Zenith in work/z100/: each keeps its own
# configuration, which the other machine would refuse. The PC's kin (clone,
# mono) share the PC's folder and configuration.
WORKDIR = $(if $(filter z100,$(MACHINE)),work/z100,work)
CONFIG = config/$(if $(filter z100,$(MACHINE)),z100,pc)/KORVITUS.CFG

run: build
	@mkdir -p $(WORKDIR)
	@[ -e $(WORKDIR)/KORVITUS.CFG ] || cp $(CONFIG) $(WORKDIR)/
	@[ -e $(WORKDIR)/KORVITUS.DOC ] || [ ! -e KORVITUS.DOC ] || cp KORVITUS.DOC $(WORKDIR)/
	cd $(WORKDIR) && KORVITUS_MACHINE=$(MACHINE) $(CURDIR)/$(BUILD)/korvitus

test: build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVITUS_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# make fuzz: the seed corpus made from the program's own files (a test of
# $(BUILD)), the libFuzzer programs built with clang in build-fuzz/, then all
# targets at once for FUZZ_SECONDS each. What they find is left in
# build-fuzz/artifacts/<target>/; keep it under tests/fuzz/regressions/.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = pid_load cfg_load codec

fuzz: build
	cd $(BUILD) && ctest -R '^fuzz_inputs\.SeedCorpus' --output-on-failure
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVITUS_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzz)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t build-fuzz/artifacts/$$t; \
	  cp -n $(BUILD)/fuzz-corpus/$$t/* build-fuzz/corpus/$$t/; \
	  build-fuzz/tests/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	    -print_final_stats=1 -artifact_prefix=$(CURDIR)/build-fuzz/artifacts/$$t/ $(CURDIR)/build-fuzz/corpus/$$t \
	    > build-fuzz/$$t.log 2>&1 & \
	done; wait; found=0; \
	for t in $(FUZZ_TARGETS); do \
	  echo "$$t: $$(grep -E '^#[0-9]+.*DONE' build-fuzz/$$t.log | tail -1)"; \
	  if ls build-fuzz/artifacts/$$t | grep -q .; then echo "$$t found:"; ls build-fuzz/artifacts/$$t; found=1; fi; \
	done; exit $$found

# The web page with Debian's emscripten (whose emcc needs Debian's node
# modules, whichever node runs it).
WEB_BUILD = build-web
web: deps
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

web-run: web
	node tools/web_serve.mjs $(WEB_BUILD)

# make lint: the layout of .clang-format and the checks of .clang-tidy over
# every source of the project, warnings as errors; both run, and what they
# find is shown. clang-tidy reads the compile commands of a clang build in
# $(LINT_BUILD), which is only configured, not built.
LINT_BUILD = build-lint
LINT_DIRS = shell engine files view display machine frontend tools bench tests
LINT_ALT = $(subst $(eval) ,|,$(LINT_DIRS))
lint: deps
	cmake -S . -B $(LINT_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
	@status=0; \
	git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | grep -E '^($(LINT_ALT))/' \
	  | xargs clang-format --dry-run -Werror || status=1; \
	run-clang-tidy -p $(LINT_BUILD) -j $(JOBS) -quiet '$(CURDIR)/($(LINT_ALT))/' > $(LINT_BUILD)/tidy.log 2>&1 \
	  || { grep -E -A3 '(warning|error):' $(LINT_BUILD)/tidy.log; status=1; }; \
	exit $$status

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(PGO_BUILD) build-sanitize build-fuzz $(WEB_BUILD) $(LINT_BUILD)
