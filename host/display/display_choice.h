// The display --display names, apart from the displays themselves, so that
// the command line can hold the choice without standing on the displays.
#pragma once

namespace zh {

// automatic picks one as open_display says.
enum class DisplayChoice { automatic, window, braille, text, none };

}  // namespace zh
