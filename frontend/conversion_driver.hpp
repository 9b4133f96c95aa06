// The conversion driver: the run button's handler, the file probes, the preamble of the
// MAG file, the high-speed run through the library and the completion message.
#pragma once

#include <QString>
#include <cstdint>

#include "korumi_library.hpp"
#include "module.hpp"
#include "run_frame.hpp"

namespace wkaprone {

class FrmKAPRONE;

class ConversionDriver {
public:
    explicit ConversionDriver(FrmKAPRONE& window);

    // Checks both names, asks for confirmation when RunConfirm says so and runs the
    // conversion of the chosen speed.
    void CmdRun_Click();

    // RunStatus: 0 on entry; 0 after a completed run, otherwise not 0 (the names stay).
    void Library_Convert(std::int16_t& RunStatus);
    void Builtin_Convert(std::int16_t& RunStatus);

private:
    FrmKAPRONE& window_;
    KorumiLibrary library_;
};

}  // namespace wkaprone
