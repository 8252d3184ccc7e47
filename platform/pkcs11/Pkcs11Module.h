#pragma once

#include <p11-kit/pkcs11.h>

#include <memory>
#include <string>

namespace jem {

// A loaded and initialised PKCS#11 module. Shared by every control of the process that uses
// the same module, because a module is initialised once per process; finalised and unloaded
// when the last user lets go.
class Pkcs11Module {
public:
    // nullptr when the module cannot be loaded or does not initialise.
    static std::shared_ptr<Pkcs11Module> open(const std::string& path);
    ~Pkcs11Module();
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;

    CK_FUNCTION_LIST* functions() const { return functions_; }

private:
    Pkcs11Module() = default;

    void* handle_ = nullptr;
    CK_FUNCTION_LIST* functions_ = nullptr;
    bool finalize_ = false;
};

} // namespace jem
