// The one-at-a-time rule of the C exports: a call that finds a conversion running is
// refused at once instead of waiting.
#pragma once

#include <atomic>

#include "korumi/error.hpp"

namespace korumi {

class ConversionGate {
public:
    bool busy() const { return busy_.load(std::memory_order_acquire); }

private:
    friend class BusyGuard;
    std::atomic<bool> busy_{false};
};

// Takes the gate in one indivisible test-and-set; releases it when it goes out of scope.
class BusyGuard {
public:
    explicit BusyGuard(ConversionGate& gate)
        : gate_(gate), owned_(!gate.busy_.exchange(true, std::memory_order_acq_rel)) {}
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    ~BusyGuard() {
        if (owned_) gate_.busy_.store(false, std::memory_order_release);
    }

    bool owned() const { return owned_; }

private:
    ConversionGate& gate_;
    bool owned_;
};

// Runs one conversion if the gate is free; Error::busy at once if it is not.
template <typename Convert>
Result run_exclusive(ConversionGate& gate, Convert&& convert) {
    BusyGuard guard(gate);
    if (!guard.owned()) return Error::busy;
    return convert();
}

// The gate shared by every caller of the C exports in this process.
ConversionGate& export_gate();

}  // namespace korumi
