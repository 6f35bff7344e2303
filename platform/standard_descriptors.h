// Standard input, output and error as the program finds them: a caller may
// have closed them (pulsoro 2>&-).
#pragma once

namespace pulsoro {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Run
// first thing: a file, socket or display connection opened later would
// otherwise take the number, and what the program writes to stderr would go
// into it.
void openStandardDescriptors();

} // namespace pulsoro
