// Fixtures for the record manager's tests: a user-file pair in a temporary
// directory, records made the way the host makes them, and the bytes of the files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/user_block.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "support/byte_image.h"

// A block described as the user file: 512-byte records keyed by name at offset 1.
// The caller releases it with RELEASE_FCB.
inline DramFcb* user_block(const std::string& path, const std::string& fname = "_USER") {
    return user_file_block(path, fname).release();
}

inline void set_key(DramFcb* fcb, const std::string& key) {
    std::memset(fcb->STRING_KEY, 0, sizeof fcb->STRING_KEY);
    std::memcpy(fcb->STRING_KEY, key.data(), key.size());
}

// Fills USER_REC with a zeroed record of NAME and sets the key. Records are built at
// the host's own offsets, written out: name 1, deleted flag 0, banned flag 70, caller
// number 184, hash 188.
inline void set_user(DramFcb* fcb, const std::string& name, uint32_t caller_no = 0,
                     uint8_t deleted = 0, uint8_t banned = 0) {
    std::memset(fcb->USER_REC, 0, user_record_size);
    std::memcpy(fcb->USER_REC + 1, name.data(), name.size());
    put_u32(fcb->USER_REC + 184, caller_no);
    fcb->USER_REC[0] = deleted;
    fcb->USER_REC[70] = banned;
    set_key(fcb, name);
}

inline int16_t add_user(DramFcb* fcb, const std::string& name, uint32_t caller_no = 0,
                        int16_t code = dram_code_add) {
    set_user(fcb, name, caller_no);
    return DRAM(code, fcb);
}

inline int16_t read_user(DramFcb* fcb, const std::string& name) {
    set_key(fcb, name);
    return DRAM(dram_code_read, fcb);
}

// The hash the record manager files KEY under.
inline uint16_t hash_of(const std::string& key) {
    DramFcb* scratch = ALLOCATE_FCB();
    set_key(scratch, key);
    uint16_t hash = CRC_CALC(scratch);
    RELEASE_FCB(scratch);
    return hash;
}

// The first key of the form PREFIX<n> whose hash satisfies WANTED.
inline std::string key_where(const std::string& prefix, const std::function<bool(uint16_t)>& wanted) {
    for (int n = 0;; ++n) {
        std::string key = prefix + std::to_string(n);
        if (wanted(hash_of(key))) return key;
    }
}

inline long file_size(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Six bytes of an index entry.
inline std::string entry_image(uint8_t del, uint8_t re_used, uint16_t hash, uint16_t ptr) {
    IDX_RECORD entry{del, re_used, hash, ptr};
    uint8_t bytes[idx_record_size];
    idx_to_bytes(&entry, bytes);
    return std::string(reinterpret_cast<char*>(bytes), idx_record_size);
}

// An index of SLOTS slots with HEADER_COUNT records, every slot empty.
inline std::string empty_index(uint16_t slots, uint16_t header_count = 0) {
    return entry_image(0, 0, header_count, 0) + std::string(static_cast<size_t>(slots) * idx_record_size, '\0');
}

inline void put_slot(std::string* index, uint16_t slot, const std::string& entry) {
    index->replace(slot_offset(slot), idx_record_size, entry);
}

inline std::string slot_image(const std::string& index, uint16_t slot) {
    return index.substr(slot_offset(slot), idx_record_size);
}

// A 512-byte user record image, at the offsets of set_user.
inline std::string user_image(const std::string& name, uint32_t caller_no = 0, uint8_t deleted = 0) {
    std::string rec(user_record_size, '\0');
    rec.replace(1, name.size(), name);
    uint8_t* p = reinterpret_cast<uint8_t*>(rec.data());
    put_u32(p + 184, caller_no);
    put_u32(p + 188, hash_of(name));
    p[0] = deleted;
    return rec;
}

// A pair in a temporary directory with an open block on it (created, unless a test
// makes its own files first and opens with open_pair).
class PairTest : public ::testing::Test {
protected:
    void SetUp() override { fcb = user_block(dir.path() + "/"); }
    void TearDown() override {
        DRAM(dram_code_close, fcb);
        RELEASE_FCB(fcb);
    }
    void create_pair() { ASSERT_EQ(DRAM(dram_code_create, fcb), 0); }
    // A pair made from the given file images, opened.
    void open_pair(const std::string& ctl, const std::string& idx) {
        write_file(ctl_path(), ctl);
        write_file(idx_path(), idx);
        ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
    }
    std::string ctl_path() const { return dir / "_USER.CTL"; }
    std::string idx_path() const { return dir / "_USER.IDX"; }
    std::string index_image() const { return read_file(idx_path()); }
    std::string data_image() const { return read_file(ctl_path()); }
    uint16_t slot_count() const { return static_cast<uint16_t>(index_image().size() / idx_record_size - 1); }
    uint16_t count() const {
        return get_u16(reinterpret_cast<const uint8_t*>(index_image().data()) + 2);
    }

    TempDir dir;
    DramFcb* fcb = nullptr;
    SeamGuard seams;
};
