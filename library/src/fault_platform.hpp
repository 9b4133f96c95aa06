// The platform of the tests: besides counting like any platform, it makes chosen calls
// fail and lets a test run code before every call (to observe a conversion, slow it, or
// change its files at an exact point). Not installed: programs have no use for it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "korumi/platform.hpp"

namespace korumi {

class FaultPlatform : public Platform {
public:
    // Makes the n-th call of op (counting from 1) fail; 0 disarms it.
    void fail_nth(PlatformOp op, std::uint64_t n) { plan(op) = {n, false}; }
    // Makes every call of op from the n-th on fail.
    void fail_from(PlatformOp op, std::uint64_t n) { plan(op) = {n, true}; }
    void clear_faults() { faults_.fill(Fault{}); }
    // Called before every operation.
    void set_hook(std::function<void(PlatformOp)> hook) {
        hook_ = [hook = std::move(hook)](PlatformOp op, std::string_view) { hook(op); };
    }
    // The same, told what the call is on (a file's name, "the source", "a block").
    void set_call_hook(std::function<void(PlatformOp, std::string_view)> hook) {
        hook_ = std::move(hook);
    }

protected:
    void before(PlatformOp op, std::string_view subject) override {
        if (hook_) hook_(op, subject);
    }
    bool permits(PlatformOp op, std::uint64_t n) override {
        const Fault& fault = faults_[index(op)];
        if (fault.nth == 0) return true;
        return fault.onwards ? n < fault.nth : n != fault.nth;
    }

private:
    struct Fault {
        std::uint64_t nth = 0;
        bool onwards = false;
    };
    Fault& plan(PlatformOp op) { return faults_[index(op)]; }

    std::array<Fault, platform_op_count> faults_{};
    std::function<void(PlatformOp, std::string_view)> hook_;
};

}  // namespace korumi
