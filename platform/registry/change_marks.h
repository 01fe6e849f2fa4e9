// The registry's change marks: one counter per slot of keys, in a small file beside registry.db
// that every process of the device maps, so that a value read earlier can be told unchanged
// with one load from memory, whatever other keys were written since.
//
// A writer holding the store's write lock moves the mark of each key it changes to an odd
// number before its commit and to the next even number after it (committed or rolled back).
// A reader keeps what it read under the mark it found even both before and after its read;
// the same even mark later means that no commit touched that slot since. A writer killed
// between the two steps leaves the mark odd: nothing is kept under it, every read of it goes
// to the database, until the next writer of the slot settles it again. Marks only grow.
#pragma once

#include <cstdint>
#include <string>

namespace plat::registry {

class ChangeMarks {
public:
    static constexpr uint32_t kSlots = 4096;

    ChangeMarks() = default;
    ~ChangeMarks() { Detach(); }
    ChangeMarks(const ChangeMarks&) = delete;
    ChangeMarks& operator=(const ChangeMarks&) = delete;

    // Maps the marks file at `path`, made (for its owner alone) and laid out when new or not
    // one of ours; false with *error set when it cannot be.
    bool Attach(const std::string& path, std::string* error);
    void Detach();
    bool attached() const { return slots_ != nullptr; }

    // The slot of a key: its predefined root (the low 32 bits of the handle) and its folded path.
    static uint32_t SlotOf(uint32_t root, const std::u16string& path_fold);

    // The slot's mark now, when it is settled (no change of it in progress); false when one is,
    // or when no file is attached.
    bool Settled(uint32_t slot, uint64_t* mark) const;

    // A writer's two steps for a slot it changes: Begin with the write lock held, before the
    // commit; End with what Begin returned, after the commit or the rollback.
    uint64_t Begin(uint32_t slot);
    void End(uint32_t slot, uint64_t begun);

private:
    uint64_t* slots_ = nullptr;
    void* map_ = nullptr;
};

}  // namespace plat::registry
