#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace jem {

// One named object of this user: a file in the runtime folder, open and mapped whole with
// MAP_SHARED. The destructor unmaps the view and closes the file.
class THandledObject {
public:
    virtual ~THandledObject();
    THandledObject(const THandledObject&) = delete;
    THandledObject& operator=(const THandledObject&) = delete;

    int Handle() const { return handle_; }

protected:
    THandledObject() = default;
    // Creates or opens the object `name` of `size` bytes and maps it. `init` runs on the mapping
    // while the file is locked against other openers, so a fresh object is set up exactly once
    // even when several processes open it at the same moment (and again when its creator died
    // before finishing). Returns 0 or an errno value.
    [[nodiscard]] int Open(const std::string& name, size_t size, const std::function<void(void*)>& init);
    void* Mapping() const { return mapping_; }
    size_t MappedSize() const { return size_; }

private:
    int handle_ = -1;
    void* mapping_ = nullptr;
    size_t size_ = 0;
};

} // namespace jem
