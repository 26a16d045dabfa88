// Share detection and region locks with bounded retries, as every program on the
// host's files takes them: the posters' locks on a base and the log, and memotool's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "host/lock_map.h"
#include "platform/dos_clock.h"

// The work file of the start-up test, made in the current directory (else, new,
// in the temporary directory).
extern const char SHARE_TEST[];

// DOSSHARE for the run: 1 when region locks work (a test lock on a work file was
// obtained, or refused because another holds it), else 0.
int16_t IS_SHARE_LOADED();
// The retries of LOCKFILE and UNLOCKFILE without their error line, for a program that
// reports a failure in its own words: true when the request was granted (or DOSSHARE
// is 0), false after the last of the same attempts and pauses (about ten seconds).
// NOTICE is told when the lock has been waited for about a second.
bool lock_range_quietly(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN,
                        DosWaitNotice notice = {});
bool unlock_range_quietly(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN);
// 0 when the range is locked (or DOSSHARE is 0), -1 after the last attempt (error 5 printed).
// TELL, if any, is told NAME when the lock has been waited for about a second.
int LOCKFILE(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME,
             void (*tell)(const char* NAME) = nullptr);
// 0 when the range is unlocked (or DOSSHARE is 0), -1 after the last attempt (error 6 printed).
int UNLOCKFILE(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME);

// A range of the lock map taken through LOCKFILE and given back through UNLOCKFILE
// (or, taken quietly, through their retries without the error lines): by RELEASE, or
// when the owner goes away still holding it, so that a step that ends early unlocks
// before the handle it locked is closed (declare the handle first).
class HeldRange {
public:
    HeldRange() = default;
    HeldRange(const HeldRange&) = delete;
    HeldRange& operator=(const HeldRange&) = delete;
    ~HeldRange() {
        if (held_) release();
    }

    // LOCKFILE over the range; false (error 5 printed) with nothing held.
    bool lock(int16_t DOSSHARE, int HANDLE, LockedRange range, std::string NAME,
              void (*tell)(const char* NAME) = nullptr);
    // lock_range_quietly over the range, for a program that reports a failure in its own
    // words; false with nothing held. Its release prints nothing either.
    bool lock_quietly(int16_t DOSSHARE, int HANDLE, LockedRange range, DosWaitNotice notice = {});
    bool held() const { return held_; }
    // UNLOCKFILE (or its quiet retries) over the range: 0, or -1 (error 6 printed
    // unless taken quietly). Nothing is held afterwards either way: a range that would
    // not unlock goes with its handle's close.
    int release();

private:
    void hold(int16_t DOSSHARE, int HANDLE, LockedRange range, bool quiet);

    bool held_ = false;
    bool quiet_ = false;
    int16_t dosshare_ = 0;
    int handle_ = -1;
    LockedRange range_ = {};
    std::string name_;
};
