// The record manager beside three embedded key-value stores doing the same work:
// the same user names as keys, 512-byte values, every add its own operation and every
// lookup its own read, in one process. TDB runs twice: as it is (its own lock of a
// hash chain around each operation) and inside the record manager's own locks, the
// data-file region and the index header region taken and released around every
// operation as a record operation takes them. Each store keeps its files in its own
// new directory under the temporary directory given with --dir.
//
//   store_bench --dir DIR [--adds N] [--lookups N] [Google Benchmark flags]
//
// The adds fill an empty store with N names, and report beside their time the cost
// per add of the first 1,000 and of the last 1,000 of them (early_add_ns, late_add_ns),
// so that an add that grows with the store shows; the lookups read a fixed sample of
// the names, one in five of them absent, from a store filled beforehand (not timed).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdbm.h>
#include <lmdb.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tdb.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dram/dram.h"
#include "dram/dram_internal.h"
#include "dram/region_locks.h"
#include "dram/user_record.h"

namespace {

struct Settings {
    std::string dir;
    int adds = 49000;
    int lookups = 1000000;
};
// Distinct names looked up, in turn, more than a store's caches keep of a small file.
constexpr int sample_size = 100000;
// The adds whose cost per add is reported at the start and at the end of a fill.
constexpr int add_window = 1000;

std::string user_name_of(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "CALLER %05d OF THE BOARD", n);
    return name;
}

// The present names 0 .. adds-1 and absent ones beyond, shuffled with a fixed seed.
std::vector<std::string> lookup_sample(const Settings& settings) {
    std::mt19937 random(20260424);
    std::uniform_int_distribution<int> present(0, settings.adds - 1);
    std::vector<std::string> sample;
    sample.reserve(sample_size);
    for (int i = 0; i < sample_size; ++i)
        sample.push_back(user_name_of(i % 5 == 4 ? settings.adds + i : present(random)));
    return sample;
}

std::string fresh_dir(const Settings& settings, const std::string& store) {
    std::string dir = settings.dir + "/" + store;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void value_of(const std::string& name, uint8_t* value) {
    std::memset(value, 0, user_record_size);
    std::memcpy(value + USER_NAME, name.data(), name.size());
}

// Runs ADD for the names FIRST .. END-1.
template <typename Add>
void fill(Add add, int first, int end) {
    uint8_t value[user_record_size];
    for (int n = first; n < end; ++n) {
        std::string name = user_name_of(n);
        value_of(name, value);
        if (!add(name, value)) {
            std::fprintf(stderr, "store_bench: add %d failed\n", n);
            std::exit(1);
        }
    }
}

// Times the lookups; the count found is reported so that the stores can be compared.
template <typename Find>
void look_up(benchmark::State& state, const Settings& settings, Find find) {
    std::vector<std::string> sample = lookup_sample(settings);
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < settings.lookups; ++i) found += find(sample[i % sample.size()]) ? 1 : 0;
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["operations"] = settings.lookups;
}

// ---- the record manager, its block set up as memotool's users commands set it up

struct DramStore {
    DramBlock block{ALLOCATE_FCB()};
    explicit DramStore(const std::string& dir) {
        DramFcb* fcb = block.get();
        fcb->DAT_RECSIZE = user_record_size;
        fcb->DAT_KEYPOS = USER_NAME;
        fcb->DAT_KEYTYPE = 0;
        fcb->RECORD_LOCKING = 1;
        std::snprintf(fcb->DRAM_PATH, sizeof fcb->DRAM_PATH, "%s/", dir.c_str());
        std::snprintf(fcb->DRAM_FNAME, sizeof fcb->DRAM_FNAME, "_USER");
        if (DRAM(dram_code_create, fcb) != 0) {
            std::fprintf(stderr, "store_bench: cannot create the user pair in %s\n", dir.c_str());
            std::exit(1);
        }
    }
    void set_key(const std::string& name) {
        std::memset(block->STRING_KEY, 0, sizeof block->STRING_KEY);
        std::memcpy(block->STRING_KEY, name.data(), name.size());
    }
    bool add(const std::string& name, const uint8_t* value) {
        std::memcpy(block->USER_REC, value, user_record_size);
        set_key(name);
        return DRAM(dram_code_add, block.get()) == 0;
    }
    bool find(const std::string& name) {
        set_key(name);
        return DRAM(dram_code_read, block.get()) >= 0;
    }
};

// ---- GDBM

struct GdbmStore {
    GDBM_FILE db;
    explicit GdbmStore(const std::string& dir) {
        db = gdbm_open((dir + "/users.gdbm").c_str(), 0, GDBM_NEWDB, 0600, nullptr);
        if (db == nullptr) std::exit(1);
    }
    ~GdbmStore() { gdbm_close(db); }
    bool add(const std::string& name, const uint8_t* value) {
        datum key{const_cast<char*>(name.data()), static_cast<int>(name.size())};
        datum content{reinterpret_cast<char*>(const_cast<uint8_t*>(value)), user_record_size};
        return gdbm_store(db, key, content, GDBM_INSERT) == 0;
    }
    bool find(const std::string& name) {
        datum key{const_cast<char*>(name.data()), static_cast<int>(name.size())};
        datum content = gdbm_fetch(db, key);
        std::free(content.dptr);
        return content.dptr != nullptr;
    }
};

// ---- TDB, with a hash table of the record manager's largest index size

struct TdbStore {
    tdb_context* db;
    explicit TdbStore(const std::string& dir) {
        db = tdb_open((dir + "/users.tdb").c_str(), 65521, TDB_DEFAULT, O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (db == nullptr) std::exit(1);
    }
    ~TdbStore() { tdb_close(db); }
    static TDB_DATA key_of(const std::string& name) {
        return TDB_DATA{reinterpret_cast<unsigned char*>(const_cast<char*>(name.data())), name.size()};
    }
    bool add(const std::string& name, const uint8_t* value) {
        TDB_DATA content{const_cast<uint8_t*>(value), user_record_size};
        return tdb_store(db, key_of(name), content, TDB_INSERT) == 0;
    }
    bool find(const std::string& name) {
        TDB_DATA content = tdb_fetch(db, key_of(name));
        std::free(content.dptr);
        return content.dptr != nullptr;
    }
};

// ---- TDB inside the record manager's locks: two files of their own stand for the
// pair's data file and index (the locks cannot go on TDB's file, whose own locks they
// would meet), and every operation takes the data-file region, then the index header
// region, and releases them in the opposite order, each with one request.

class RegionLocks {
public:
    RegionLocks(const std::string& data_path, const std::string& index_path)
        : data_(open(data_path.c_str(), O_RDWR | O_CREAT, 0600)),
          index_(open(index_path.c_str(), O_RDWR | O_CREAT, 0600)) {
        if (data_ < 0 || index_ < 0) std::exit(1);
    }
    ~RegionLocks() {
        close(data_);
        close(index_);
    }
    RegionLocks(const RegionLocks&) = delete;
    RegionLocks& operator=(const RegionLocks&) = delete;
    // The operation OP under both regions.
    template <typename Operation>
    bool around(Operation op) {
        set(data_, F_WRLCK, user_file_region);
        set(index_, F_WRLCK, index_header_region);
        bool done = op();
        set(index_, F_UNLCK, index_header_region);
        set(data_, F_UNLCK, user_file_region);
        return done;
    }
    int data() const { return data_; }
    int index() const { return index_; }

private:
    static void set(int fd, short type, LockedRange range) {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = range.offset;
        lock.l_len = range.length;
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) std::exit(1);
    }
    int data_;
    int index_;
};

struct LockedTdbStore {
    TdbStore tdb;
    RegionLocks locks;
    explicit LockedTdbStore(const std::string& dir) : tdb(dir), locks(dir + "/locks.dat", dir + "/locks.idx") {}
    bool add(const std::string& name, const uint8_t* value) {
        return locks.around([&] { return tdb.add(name, value); });
    }
    bool find(const std::string& name) {
        return locks.around([&] { return tdb.find(name); });
    }
};

// ---- the floor of a lookup: the record manager's own pair, filled by it, then each
// name found as directly as the files allow, inside the same two region locks and
// with the same check: the index reopened when its name no longer refers to the file
// held (another program rebuilt it; the name looked at with one fstatat in the index's
// directory, held open, against the identity the index had when it was opened), its
// size taken, the key's slots read with pread along the record manager's hash probe,
// the record read with one pread and its name compared.

struct FloorStore {
    DramStore filler;
    std::optional<RegionLocks> pair;
    struct stat held = {};
    int directory = -1;
    std::string leaf;
    explicit FloorStore(const std::string& dir) : filler(dir) {}
    ~FloorStore() {
        unmap();
        if (directory >= 0) close(directory);
    }
    bool add(const std::string& name, const uint8_t* value) { return filler.add(name, value); }
    bool find(const std::string& name) {
        return pair_opened().around([&] { return probe(name); });
    }
    RegionLocks& pair_opened() {
        struct stat named;
        if (pair && fstatat(directory, leaf.c_str(), &named, 0) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            return *pair;
        const std::filesystem::path index(filler.block->IDX_FILE);
        pair.emplace(filler.block->DAT_FILE, index.string());
        if (directory < 0) directory = open(index.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        leaf = index.filename().string();
        if (directory < 0 || fstat(pair->index(), &held) != 0) std::exit(1);
        unmap();
        return *pair;
    }
    // The index's slots through a read-only shared mapping of its LENGTH bytes, made
    // afresh when the length changed.
    const uint8_t* slots_of(off_t length) {
        if (mapped == nullptr || mapped_length != length) {
            unmap();
            void* at = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, pair->index(), 0);
            if (at == MAP_FAILED) std::exit(1);
            mapped = static_cast<const uint8_t*>(at);
            mapped_length = length;
        }
        return mapped;
    }
    void unmap() {
        if (mapped != nullptr) munmap(const_cast<uint8_t*>(mapped), static_cast<size_t>(mapped_length));
        mapped = nullptr;
    }
    const uint8_t* mapped = nullptr;
    off_t mapped_length = 0;
    bool probe(const std::string& name) {
        struct stat st;
        if (fstat(pair->index(), &st) != 0) std::exit(1);
        const uint8_t* table = slots_of(st.st_size);
        const auto slots = static_cast<uint16_t>(st.st_size / idx_record_size - 1);
        const uint16_t hash = key_hash(name.c_str());
        const auto first = static_cast<uint16_t>(hash % slots);
        const auto step = static_cast<uint16_t>(std::max((hash >> 8) % slots, 1));
        uint16_t slot = first;
        for (int visited = 1; visited <= slots; ++visited) {
            const uint8_t* entry = table + idx_record_size * (slot + 1);
            const auto number = static_cast<uint16_t>(entry[4] | entry[5] << 8);
            if (number == 0) return false;
            if (static_cast<uint16_t>(entry[2] | entry[3] << 8) == hash && name_at(number) == name) return true;
            slot = static_cast<uint16_t>(static_cast<uint16_t>(slot + step) % slots);
            if (slot == first) return false;
        }
        return false;
    }
    std::string name_at(uint16_t number) const {
        uint8_t record[user_record_size];
        if (pread(pair->data(), record, sizeof record, off_t{user_record_size} * number) != user_record_size) return "";
        const char* stored = reinterpret_cast<const char*>(record + USER_NAME);
        return std::string(stored, strnlen(stored, user_name_size));
    }
};

// ---- LMDB: every add its own write transaction, every lookup its own read
// transaction; commits are not flushed, as the record manager flushes none either.

struct LmdbStore {
    MDB_env* env = nullptr;
    MDB_dbi dbi = 0;
    MDB_txn* reader = nullptr;
    explicit LmdbStore(const std::string& dir) {
        MDB_txn* txn;
        if (mdb_env_create(&env) != 0 || mdb_env_set_mapsize(env, size_t{1} << 30) != 0 ||
            mdb_env_open(env, dir.c_str(), MDB_NOSYNC, 0600) != 0 || mdb_txn_begin(env, nullptr, 0, &txn) != 0 ||
            mdb_dbi_open(txn, nullptr, 0, &dbi) != 0 || mdb_txn_commit(txn) != 0)
            std::exit(1);
    }
    ~LmdbStore() {
        if (reader != nullptr) mdb_txn_abort(reader);
        mdb_env_close(env);
    }
    bool add(const std::string& name, const uint8_t* value) {
        MDB_txn* txn;
        if (mdb_txn_begin(env, nullptr, 0, &txn) != 0) return false;
        MDB_val key{name.size(), const_cast<char*>(name.data())};
        MDB_val content{user_record_size, const_cast<uint8_t*>(value)};
        if (mdb_put(txn, dbi, &key, &content, MDB_NOOVERWRITE) != 0) {
            mdb_txn_abort(txn);
            return false;
        }
        return mdb_txn_commit(txn) == 0;
    }
    bool find(const std::string& name) {
        if (reader == nullptr ? mdb_txn_begin(env, nullptr, MDB_RDONLY, &reader) != 0 : mdb_txn_renew(reader) != 0)
            std::exit(1);
        MDB_val key{name.size(), const_cast<char*>(name.data())};
        MDB_val content;
        bool found = mdb_get(reader, dbi, &key, &content) == 0;
        mdb_txn_reset(reader);
        return found;
    }
};

// Fills a new store with the names, timed, the first and the last add_window adds
// (or half the adds each, when there are fewer) timed apart as well.
template <typename Store>
void adds(benchmark::State& state, const Settings& settings, const char* store_name) {
    using Clock = std::chrono::steady_clock;
    const int window = std::min(add_window, settings.adds / 2);
    Clock::duration early{}, late{};
    for (auto _ : state) {
        state.PauseTiming();
        Store store(fresh_dir(settings, store_name));
        state.ResumeTiming();
        auto add = [&](const std::string& n, const uint8_t* v) { return store.add(n, v); };
        const Clock::time_point start = Clock::now();
        fill(add, 0, window);
        const Clock::time_point early_end = Clock::now();
        fill(add, window, settings.adds - window);
        const Clock::time_point late_start = Clock::now();
        fill(add, settings.adds - window, settings.adds);
        late = Clock::now() - late_start;
        early = early_end - start;
    }
    const auto per_add = [&](Clock::duration d) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / window;
    };
    state.counters["operations"] = settings.adds;
    state.counters["early_add_ns"] = per_add(early);
    state.counters["late_add_ns"] = per_add(late);
}

// Fills a new store, untimed, and times the lookups.
template <typename Store>
void lookups(benchmark::State& state, const Settings& settings, const char* store_name) {
    Store store(fresh_dir(settings, store_name));
    fill([&](const std::string& n, const uint8_t* v) { return store.add(n, v); }, 0, settings.adds);
    look_up(state, settings, [&](const std::string& n) { return store.find(n); });
}

void time_once(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

template <typename Store>
void register_benchmarks(const Settings& settings, const char* store_name) {
    std::string name = store_name;
    time_once(benchmark::RegisterBenchmark((name + "_adds").c_str(), adds<Store>, settings, store_name));
    time_once(benchmark::RegisterBenchmark((name + "_lookups").c_str(), lookups<Store>, settings, store_name));
}

// Our own options, after Google Benchmark has taken its flags out of ARGV.
bool read_settings(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--dir") {
            settings.dir = argv[i + 1];
        } else if (option == "--adds") {
            settings.adds = std::atoi(argv[i + 1]);
        } else if (option == "--lookups") {
            settings.lookups = std::atoi(argv[i + 1]);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !settings.dir.empty() && settings.adds >= 2 && settings.adds <= 49000 &&
           settings.lookups > 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Settings settings;
    if (!read_settings(argc, argv, settings)) {
        std::fprintf(stderr, "usage: store_bench --dir DIR [--adds 2..49000] [--lookups N] [benchmark flags]\n");
        return 2;
    }
    register_benchmarks<DramStore>(settings, "dram");
    register_benchmarks<GdbmStore>(settings, "gdbm");
    register_benchmarks<TdbStore>(settings, "tdb");
    register_benchmarks<LockedTdbStore>(settings, "tdb_locked");
    // The floor's adds are the record manager's: only its lookups are its own.
    time_once(benchmark::RegisterBenchmark("floor_lookups", lookups<FloorStore>, settings, "floor"));
    register_benchmarks<LmdbStore>(settings, "lmdb");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(settings.dir);
    return 0;
}
