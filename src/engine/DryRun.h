// A dry run: applies run as they would, with nothing written, no program closed or started, no
// file handed to the shell and no pause. INI files that the applies would write are kept in memory
// (a later section reads what an earlier one would have written, as in a real apply), and what
// programs and the shell would be asked to do is noted; the report gives a unified diff of every
// file that would change and a line for each such action.
#pragma once

#include "engine/Engine.h"
#include "engine/History.h"

#include <memory>

namespace zanvo {

class TDryRun {
public:
    // From now until the object goes, file writes, processes and the shell are the dry run's.
    TDryRun();
    ~TDryRun();
    TDryRun(const TDryRun&) = delete;
    TDryRun& operator=(const TDryRun&) = delete;

    // The actions, then the diff of each file that would change, in the order they were first
    // written; `wouldChange` tells whether there is anything in it.
    String Report(bool& wouldChange) const;

private:
    class TState;
    std::unique_ptr<TState> state_;
    THistorySettings history_; // put back when the dry run ends
};

} // namespace zanvo
