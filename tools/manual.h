// The zebfix(1) manual page and the bash completion, both written from the
// option table at build time (tools/zebfix_docs.cpp), so neither can drift
// from --help.
#pragma once

#include <string>

namespace zh {

// The page in man(7) format: name, synopsis, description, every user
// option, key scripts, exit status, files, environment and examples.
std::string manual_page();

// A bash script that completes zebfix's user options, the values of the
// options with choices, directories and files where an option takes one.
std::string bash_completion();

}  // namespace zh
