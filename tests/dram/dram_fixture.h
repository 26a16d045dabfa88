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
inline DRAM_FCB* USER_BLOCK(const std::string& path, const std::string& fname = "_USER") {
    return USER_FILE_BLOCK(path, fname).release();
}

inline void SET_KEY(DRAM_FCB* fcb, const std::string& key) {
    std::memset(fcb->STRING_KEY, 0, sizeof fcb->STRING_KEY);
    std::memcpy(fcb->STRING_KEY, key.data(), key.size());
}

// Fills USER_REC with a zeroed record of NAME and sets the key. Records are built at
// the host's own offsets, written out: name 1, deleted flag 0, banned flag 70, caller
// number 184, hash 188.
inline void SET_USER(DRAM_FCB* fcb, const std::string& name, uint32_t caller_no = 0,
                     uint8_t deleted = 0, uint8_t banned = 0) {
    std::memset(fcb->USER_REC, 0, USER_RECORD_SIZE);
    std::memcpy(fcb->USER_REC + 1, name.data(), name.size());
    PUT_U32(fcb->USER_REC + 184, caller_no);
    fcb->USER_REC[0] = deleted;
    fcb->USER_REC[70] = banned;
    SET_KEY(fcb, name);
}

inline int16_t ADD_USER(DRAM_FCB* fcb, const std::string& name, uint32_t caller_no = 0,
                        int16_t code = DRAM_CODE_ADD) {
    SET_USER(fcb, name, caller_no);
    return DRAM(code, fcb);
}

inline int16_t READ_USER(DRAM_FCB* fcb, const std::string& name) {
    SET_KEY(fcb, name);
    return DRAM(DRAM_CODE_READ, fcb);
}

// The hash the record manager files KEY under.
inline uint16_t HASH_OF(const std::string& key) {
    DRAM_FCB* scratch = ALLOCATE_FCB();
    SET_KEY(scratch, key);
    uint16_t hash = CRC_CALC(scratch);
    RELEASE_FCB(scratch);
    return hash;
}

// The first key of the form PREFIX<n> whose hash satisfies WANTED.
inline std::string KEY_WHERE(const std::string& prefix, const std::function<bool(uint16_t)>& wanted) {
    for (int n = 0;; ++n) {
        std::string key = prefix + std::to_string(n);
        if (wanted(HASH_OF(key))) return key;
    }
}

inline long FILE_SIZE(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Six bytes of an index entry.
inline std::string ENTRY(uint8_t del, uint8_t re_used, uint16_t hash, uint16_t ptr) {
    IDX_RECORD entry{del, re_used, hash, ptr};
    uint8_t bytes[IDX_RECORD_SIZE];
    IDX_TO_BYTES(&entry, bytes);
    return std::string(reinterpret_cast<char*>(bytes), IDX_RECORD_SIZE);
}

// An index of SLOTS slots with HEADER_COUNT records, every slot empty.
inline std::string EMPTY_INDEX(uint16_t slots, uint16_t header_count = 0) {
    return ENTRY(0, 0, header_count, 0) + std::string(static_cast<size_t>(slots) * IDX_RECORD_SIZE, '\0');
}

inline void PUT_SLOT(std::string* index, uint16_t slot, const std::string& entry) {
    index->replace(SLOT_OFFSET(slot), IDX_RECORD_SIZE, entry);
}

inline std::string SLOT(const std::string& index, uint16_t slot) {
    return index.substr(SLOT_OFFSET(slot), IDX_RECORD_SIZE);
}

// A 512-byte user record image, at the offsets of SET_USER.
inline std::string USER_IMAGE(const std::string& name, uint32_t caller_no = 0, uint8_t deleted = 0) {
    std::string rec(USER_RECORD_SIZE, '\0');
    rec.replace(1, name.size(), name);
    uint8_t* p = reinterpret_cast<uint8_t*>(rec.data());
    PUT_U32(p + 184, caller_no);
    PUT_U32(p + 188, HASH_OF(name));
    p[0] = deleted;
    return rec;
}

// A pair in a temporary directory with an open block on it (created, unless a test
// makes its own files first and opens with OPEN_PAIR).
class PairTest : public ::testing::Test {
protected:
    void SetUp() override { fcb = USER_BLOCK(dir.path() + "/"); }
    void TearDown() override {
        DRAM(DRAM_CODE_CLOSE, fcb);
        RELEASE_FCB(fcb);
    }
    void CREATE_PAIR() { ASSERT_EQ(DRAM(DRAM_CODE_CREATE, fcb), 0); }
    // A pair made from the given file images, opened.
    void OPEN_PAIR(const std::string& ctl, const std::string& idx) {
        write_file(CTL(), ctl);
        write_file(IDX(), idx);
        ASSERT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 0);
    }
    std::string CTL() const { return dir / "_USER.CTL"; }
    std::string IDX() const { return dir / "_USER.IDX"; }
    std::string INDEX() const { return read_file(IDX()); }
    std::string DATA() const { return read_file(CTL()); }
    uint16_t SLOTS() const { return static_cast<uint16_t>(INDEX().size() / IDX_RECORD_SIZE - 1); }
    uint16_t COUNT() const {
        return GET_U16(reinterpret_cast<const uint8_t*>(INDEX().data()) + 2);
    }

    TempDir dir;
    DRAM_FCB* fcb = nullptr;
    SeamGuard seams;
};
