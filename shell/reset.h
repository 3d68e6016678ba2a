// Puts every piece of the program's process-wide state back to what a freshly
// loaded program holds, so each test and each in-process run starts clean.
#pragma once

void program_reset();
