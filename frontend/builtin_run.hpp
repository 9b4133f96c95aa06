// What the main window shows while the low-speed converter works: the waiting text and
// the step's name in the help line, the progress bar and its figure, and the window's
// pending events let through.
#pragma once

#include "builtin_convert.hpp"

namespace wkaprone {

class FrmKAPRONE;

class WindowBuiltinView : public BuiltinView {
public:
    explicit WindowBuiltinView(FrmKAPRONE& window) : window_(window) {}
    ~WindowBuiltinView() override;
    WindowBuiltinView(const WindowBuiltinView&) = delete;
    WindowBuiltinView& operator=(const WindowBuiltinView&) = delete;

    void converting() override;
    void step_started(int step, std::string_view name) override;
    void progress(double fraction) override;
    void pump() override;
    // The program is ending on a signal.
    bool stop_requested() const override;

private:
    FrmKAPRONE& window_;
    bool waiting_ = false;  // the hourglass is up and the bar shown
};

}  // namespace wkaprone
