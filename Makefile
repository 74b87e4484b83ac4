# The README's commands.  Every target installs what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_BENCH ?= build-bench
BUILD_FUZZ ?= build-fuzz
BENCH_ROWS ?= 1000000
BENCH_DOCS ?= 200000
# Appends per process of shared_writes: SQLite at synchronous=FULL syncs
# every one, which bounds the size a whole run can afford.
BENCH_APPENDS ?= 1000
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --timeout 600
# The checkers find what they find at -O1 as well, and the suite runs twice
# as fast as unoptimised; line tables are all their reports need.
ASAN_FLAGS = "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"

.PHONY: setup test test-long test-asan test-tsan update-goldens bench fuzz run run-studio clean

setup:
	bash scripts/setup

test: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest $(CTEST_FLAGS)

# The crash, power-loss and fault loops at their full sizes: every kill
# round, every cut of the power and every failing call a workload reaches.
# The suite's defaults are sized for CI; crash-related changes run this.
LONG_SIZES = VLN_CRASH_ITERATIONS=1000 VLN_RESTRUCTURE_RECORDS=50000 VLN_RESTRUCTURE_CHANGES=100000 \
             VLN_POWERLOSS=full VLN_FAULT_SWEEP=full VLN_EVERY_LENGTH=1 \
             VLN_RUNTIME_PROCESS_APPENDS=200 VLN_FORM_CLIPBOARD_LIVE_ROUNDS=2000

test-long: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(LONG_SIZES) ctest --output-on-failure -j $(JOBS) --timeout 14400

# Each test program runs its cases in this many processes under the checkers
# (a checked process is slow to start); 0 runs each case alone.  With 16,
# the leak checker's own tracer crashed (a fault inside the checker, no leak
# reported) at the end of one share of the form window tests, every run.
ASAN_SHARDS ?= 15
SANITIZER_SIZES = VLN_CRASH_ITERATIONS=6 VLN_RESTRUCTURE_RECORDS=1000 VLN_RESTRUCTURE_CHANGES=15 VLN_SWEEP_STRIDE=4

test-asan: setup
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(ASAN_FLAGS) -DVLN_SANITIZE=ON -DVLN_TEST_SHARDS=$(ASAN_SHARDS)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	# The kill loops run fewer rounds on fewer records, and the sweeps over
	# every cut or failing write visit every fourth point: every round takes
	# the same code paths, which is what the checkers look at, and make test
	# has already run them at their CI sizes.
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt:print_suppressions=0 \
	  $(SANITIZER_SIZES) VLN_WINDOW_ROUNDS=100 ctest $(CTEST_FLAGS)

test-tsan: setup
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLN_SANITIZE_THREAD=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	# The kill loops run a few rounds on fewer records: the sanitizer slows
	# each round many times over, and a forked child starts threads of its own.
	# The tests left out fork while the parent's threads run (a session's
	# unlock thread, the single file's writers): the sanitizer stops such a
	# child with its own "dup thread with used id", or reports the fork gate
	# that the child leaves behind locked as still held by it: limits of the
	# sanitizer with fork and no finding.  They run in make test and make
	# test-asan.  So does the journal-cut test: one thread over a file system
	# in memory, nothing for the thread checker, and over ten minutes under it.
	# The window tests (label gui) are left out as well: Debian's Qt is not
	# built with the thread checker, so the threads Qt starts itself
	# (fontconfig's, the platform plugin's) are reported for code that is not
	# ours.  They run in make test and make test-asan.
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0 VLN_CRASH_ITERATIONS=10 VLN_RESTRUCTURE_RECORDS=1000 VLN_RESTRUCTURE_CHANGES=15 ctest $(CTEST_FLAGS) -LE gui -E '$(TSAN_FORK_TESTS)'

TSAN_FORK_TESTS = ^(ForkGate\.AForkWaitsForThePassInProgress|CompoundForkTest\.AChildForkedInsideTheParentsWriteSession|CompoundIdlePassTest\.AWriterThatNeverStopsCommitsOnceAnotherProcessWaits|CompoundForkTest\.ChildrenForkedAtRandomMoments|Kinds/ForkTest\.AChildForkedWhileTheParentHasTheTablesOpen|Kinds/TransactionTest\.LockListsGiveBackWhatTheyTookWhenALaterLockFails/SingleFile|Databases/VlnTableCrashKill\..*/SingleFile|StatementLockTest\.ATableWrittenByAnotherProcess|StatementLockTest\.TwoProcessesOverTheSameTables|.*/WriteStatementLockTest\.|.*/TemporaryIndexProcessTest\.|Databases/VlnTableIndexSteps\..*/SingleFile|.*/ApiCursors\.WalksRefuseWhileAnotherProcessHoldsTheWriteLock/|Directory/ApiUsage\.|Kinds/ApiDatabaseKinds\.(LockFreeReadingLeavesNoLockFile|AnExclusiveSessionShutsOtherProcessesOut)/|ServerDifferentialTest\.|Kinds/SchemaTest\.AForkedChildsTemporaryTablesAreNotNamedLikeItsParents/|RedoLogCut\.AJournalCutAtAnyByte|ServerConnectionTest\.APeerWhoseCredentialsAreRefusedGetsNoSession|.*/ApiCursors\.BulkUpdateStopsAtARecordAnotherProcessEdits/|TableScriptingTest\.AnEditSeenByTheLanguageEndsWithTheTablesPostOrCancel)

# Takes the window tests' screenshots anew as their goldens (PNG files under
# the layers' testdata folders).  A changed golden is reviewed like code.
update-goldens: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && VLN_UPDATE_GOLDENS=1 ctest $(CTEST_FLAGS) -L gui

bench: setup
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLN_BENCH=ON -DVLN_TESTS=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	@for b in $(BUILD_BENCH)/bench/bench_*; do [ -x "$$b" ] && "$$b" || true; done
	$(BUILD_BENCH)/bench/engine_vs_sqlite --rows $(BENCH_ROWS) --runs 3
	$(BUILD_BENCH)/bench/fulltext_vs_fts5 $(BENCH_DOCS)
	$(BUILD_BENCH)/bench/plan_vs_sqlite --rows 1000000
	$(BUILD_BENCH)/bench/language_vs_sqlite --rows $(BENCH_ROWS)
	$(BUILD_BENCH)/bench/sql_vs_sqlite --rows $(BENCH_ROWS)
	$(BUILD_BENCH)/bench/external_transfer $(BENCH_ROWS)
	$(BUILD_BENCH)/bench/shared_writes --appends $(BENCH_APPENDS) --changes 10000
	$(BUILD_BENCH)/bench/server_vs_local 1000000
	$(BUILD_BENCH)/bench/picture_scroll
	VLN_BENCH_MARK_ROWS=200000 $(BUILD_BENCH)/bench/data_window_resync
	VLN_BENCH_REPLACE_ROWS=1000000 $(BUILD_BENCH)/bench/data_window_replace
	$(BUILD_BENCH)/bench/data_window
	VLN_BENCH_MARK_ROWS=1000000 $(BUILD_BENCH)/bench/data_window_marks
	$(BUILD_BENCH)/bench/project_tree
	VLN_BENCH_ELEMENTS=1000 $(BUILD_BENCH)/bench/form_designer
	QT_QPA_PLATFORM=offscreen $(BUILD_BENCH)/bench/table_window 1000000

fuzz: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLN_FUZZ=ON -DVLN_TESTS=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

# The demo application "Einkauf" beside the build, with a runtime bound to
# it.  Without a display the runtime runs offscreen once: it opens the demo,
# leaves a screenshot and closes.
DEMO = $(BUILD)/demo
DEMO_ROWS ?= 1000
run: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target vln_runtime_exe vln_make_demo vln_bind
	@[ -f $(DEMO)/Einkauf.VLN ] || $(BUILD)/tools/vln_make_demo --rows $(DEMO_ROWS) $(DEMO)
	$(BUILD)/tools/vln_bind $(BUILD)/vln_runtime $(DEMO)/vln_runtime
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(DEMO)/vln_runtime; \
	else \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): the runtime runs offscreen"; \
	  echo "(QT_QPA_PLATFORM=offscreen), opens the demo once, writes its window to"; \
	  echo "$(DEMO)/offscreen/frame.png and closes.  On a desktop, make run shows the window."; \
	  rm -rf $(DEMO)/offscreen && mkdir -p $(DEMO)/offscreen && \
	  QT_QPA_PLATFORM=offscreen VLN_RUNTIME_TEST_HOOK=$(CURDIR)/$(DEMO)/offscreen $(DEMO)/vln_runtime && \
	  echo "The runtime opened the demo and ended with exit code 0; see $(DEMO)/offscreen/frame.png."; \
	fi

# The design environment on the same demo, in design mode.  Without a
# display it runs offscreen once and leaves its window as a picture.
run-studio: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target vln_studio_exe vln_make_demo
	@[ -f $(DEMO)/Einkauf.VLN ] || $(BUILD)/tools/vln_make_demo --rows $(DEMO_ROWS) $(DEMO)
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/vln_studio $(DEMO)/Einkauf.VLN; \
	else \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): the studio runs offscreen"; \
	  echo "(QT_QPA_PLATFORM=offscreen), opens the demo in design mode once, writes its window"; \
	  echo "to $(DEMO)/offscreen-studio/frame.png and closes.  On a desktop, make run-studio shows it."; \
	  rm -rf $(DEMO)/offscreen-studio && mkdir -p $(DEMO)/offscreen-studio && \
	  QT_QPA_PLATFORM=offscreen VLN_STUDIO_TEST_HOOK=$(CURDIR)/$(DEMO)/offscreen-studio $(BUILD)/vln_studio $(DEMO)/Einkauf.VLN && \
	  echo "The studio opened the demo and ended with exit code 0; see $(DEMO)/offscreen-studio/frame.png."; \
	fi

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_BENCH) $(BUILD_FUZZ)
