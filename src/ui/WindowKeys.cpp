// The release rule of WindowKeys.h.
#include "ui/WindowKeys.h"

namespace zanvo {

TWindowKeyAction TWindowKeys::KeyUp(unsigned key) {
    TWindowKeyAction action = TWindowKeyAction::None;
    if (key == LastKeyDown) {
        if (key == kKeyEnter)
            action = TWindowKeyAction::Apply;
        else if (key == kKeyEscape)
            action = TWindowKeyAction::Exit;
        else if (key == kKeyF5)
            action = TWindowKeyAction::Reload;
    }
    // Cleared on a mismatch too: after pressing Enter then F5, releasing Enter returns None and
    // forgets F5, whose release then returns None as well.
    LastKeyDown = 0;
    return action;
}

} // namespace zanvo
