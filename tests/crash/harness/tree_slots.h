// The states of the kill points of kill_at_every_write: a host tree for each slot,
// which the child of each kill point makes a copy of the model again.
#pragma once

#include <deque>
#include <filesystem>

#include "crash/harness/kill_at_write.h"
#include "posting/host_fixture.h"

class TreeSlots {
public:
    explicit TreeSlots(const HostTree& model) : model_(model) {
        for (int slot = 0; slot < kill_slots; ++slot) trees_.emplace_back(HostTree::CopyOf{model});
    }
    // Every file of the slot's tree goes, and the model's files take their place.
    void prepare(int slot) {
        const std::string& root = trees_[static_cast<size_t>(slot)].root.path();
        for (const auto& entry : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(entry.path());
        std::filesystem::copy(model_.root.path(), root, std::filesystem::copy_options::recursive);
    }
    HostTree& operator[](int slot) { return trees_[static_cast<size_t>(slot)]; }

private:
    const HostTree& model_;
    std::deque<HostTree> trees_;
};
