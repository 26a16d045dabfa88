// DOS path texts and the host paths they name.
//
// Every path the program builds, compares, prints or logs is a DOS text (drive
// letter, backslashes). Only this layer turns such a text into a host path, at the
// moment a file is opened, created, tested, removed or renamed.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

// The host path for a DOS path text, or an empty string when the text names a
// drive that no MEMOCAST_DRIVE_<LETTER> variable maps (the open then fails).
// A text that begins with '\' names a path from the root of the current drive:
// the mapped drive whose directory holds the current directory (the nearest one
// when drives nest), else C:; one that begins with '/' is a host path.
// Both '\' and '/' separate names; each name is looked up in its directory
// exactly, else without regard to the case of a-z (first such entry in byte
// order), else kept as written.
std::string host_path(const std::string& dos_text);
// The same; REST_ON_MEMORY tells that the path rests on names remembered from earlier
// lookups that no call of this one found still there.
std::string host_path(const std::string& dos_text, bool& rests_on_memory);

// The platform remembers the names of the directories it has looked names up in.
// A name that this process makes or removes (HOST is the host path) is noted in its
// directory's listing; a rename drops the listing of the directory it happens in.
void dos_note_name(const std::string& host, bool present);
void dos_forget_directory(const std::string& host);
// Drops the listings of every directory on HOST's way.
void dos_forget_way(const std::string& host);
// Drops every listing; for tests that change the seams under the lookup.
void dos_forget_directories();

// ACT's RESULT on HOST, the host path of DOS_TEXT: when it found no such file or
// directory on a path that rests on remembered names, another program may have
// renamed or removed one of them since: the memory of the directories on the way is
// dropped, the path looked up afresh, and ACT run again on it when it differs.
template <typename Act, typename Result>
Result dos_retry_afresh(const std::string& dos_text, const std::string& host, bool rests_on_memory, Result result,
                        Act act) {
    if (result >= 0 || !rests_on_memory || (errno != ENOENT && errno != ENOTDIR)) return result;
    const int error = errno;
    dos_forget_way(host);
    const std::string afresh = host_path(dos_text);
    if (afresh == host) {
        errno = error;
        return result;
    }
    return act(afresh);
}

// Runs ACT on the host path of DOS_TEXT (empty for an unmapped drive): ACT gives a
// result below 0, errno set, when it fails; one that finds nothing on a remembered
// path is run again on the path looked up afresh (dos_retry_afresh).
template <typename Act>
auto dos_on_host_path(const std::string& dos_text, Act act) {
    bool rests_on_memory = false;
    const std::string host = host_path(dos_text, rests_on_memory);
    return dos_retry_afresh(dos_text, host, rests_on_memory, act(host), act);
}

// The host path of DOS_TEXT as far as the directory memory tells its names, every
// other name as written, looked up nowhere: GUESSED tells that one was, GUESSES
// holds those in directories with an absolute path (that path and the name). With
// none, HOST is host_path's answer and REST_ON_MEMORY its.
struct DosSpelledPath {
    std::string host;
    bool rests_on_memory = false;
    bool guessed = false;
    std::vector<std::pair<std::string, std::string>> guesses;
};
DosSpelledPath dos_spelled_path(const std::string& dos_text);
// host_path for DOS_TEXT after a call on ABSENT, its path as written, found no such
// file or directory: the last name is not looked for by that spelling again.
std::string dos_host_path_after(const std::string& dos_text, const std::string& absent, bool& rests_on_memory);
// Notes the names of SPELLED as written that a call found there; the last one only
// when LAST_STAYS (it was not removed).
void dos_note_spelled(const DosSpelledPath& spelled, bool last_stays);

// dos_on_host_path for a call on an entry that is there (an open without a create,
// a removal: REMOVES): an entry spelled exactly as written is the one a lookup would
// take, so ACT is run on the path as written first, where the memory does not tell a
// name, and the names are looked up only when it finds no such file or directory.
template <typename Act>
auto dos_on_existing_path(const std::string& dos_text, Act act, bool removes = false) {
    const DosSpelledPath spelled = dos_spelled_path(dos_text);
    auto result = act(spelled.host);
    if (!spelled.guessed) return dos_retry_afresh(dos_text, spelled.host, spelled.rests_on_memory, result, act);
    if (result >= 0) {
        dos_note_spelled(spelled, !removes);
        return result;
    }
    if (errno != ENOENT && errno != ENOTDIR) return result;
    const int error = errno;
    bool rests_on_memory = false;
    const std::string host = dos_host_path_after(dos_text, spelled.host, rests_on_memory);
    if (host != spelled.host) {
        result = act(host);
    } else {
        errno = error;
    }
    return dos_retry_afresh(dos_text, host, rests_on_memory, result, act);
}
