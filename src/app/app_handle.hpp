// The running application, as the shell hands it to the commands that act on
// the whole application.
#pragma once

namespace kestrune {

class AppHandle {
public:
    virtual ~AppHandle() = default;
};

}  // namespace kestrune
